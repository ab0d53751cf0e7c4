/* vestrial.dll: the common reporting library of the diagnostic tool.
 *
 * Modules send their findings to it through two entries that they import by
 * ordinal only: ordinal 7 (VestrialBeginSection) starts a new report section,
 * ordinal 8 (VestrialReport) records one line. A host may register a sink that
 * receives every record; without one, records are appended to the file named
 * by the environment variable VESTRIAL_LOG, or written to standard error.
 */
#ifndef VESTRIAL_H
#define VESTRIAL_H

#ifdef __cplusplus
extern "C" {
#endif

enum VestrialRecordKind {
    VESTRIAL_RECORD_LINE = 0,    /* a report line (ordinal 8) */
    VESTRIAL_RECORD_SECTION = 1  /* the start of a report section (ordinal 7) */
};

typedef struct VestrialRecord {
    int kind;                 /* a VestrialRecordKind */
    int level;                /* the reporter's level; 0 for a section start */
    const char* text;         /* the line exactly as sent; "" for a section start */
    const char* tag;          /* the reporter's tag; "" for a section start */
    const char* version;      /* the reporter's version; "" for a section start */
    unsigned long threadId;   /* the thread that sent the record */
    unsigned long sequence;   /* 1, 2, 3, ... in the order records were taken */
} VestrialRecord;

/* Receives one record. The texts are valid only during the call. Calls are
 * serialised by the library, so a sink needs no lock of its own. A sink may
 * call back on its own thread, into the library or into a module that
 * reports (an export of Tessary.dll): each record sent so is taken at once,
 * nested in the one being delivered, with the next sequence number, and
 * reaches the sink before the outer call returns. A sink must not wait for
 * another thread that reports: that thread waits for the sink to return.
 * Return 0 when the record was taken; any other value makes ordinal 8
 * report a failure to the module. */
typedef int(__cdecl* VestrialSink)(void* context, const VestrialRecord* record);

enum VestrialSinkFlags {
    VESTRIAL_SINK_ONLY = 0,     /* records go to the sink alone */
    VESTRIAL_SINK_AND_LOG = 1   /* and also to the VESTRIAL_LOG file, when it is set */
};

/* Registers the host's sink (null restores the default destinations).
 * Called on another thread than a sink that is running, it returns once that
 * sink has returned, so the old sink is called no more; called from inside
 * the sink, it takes effect from the next record. Returns 0. */
int __cdecl VestrialSetSink(VestrialSink sink, void* context, int flags);

/* Ordinal 7: starts a new report section. Returns 0, non-zero when the
 * section start could not be recorded. */
int __cdecl VestrialBeginSection(void);

/* Ordinal 8: records one line. Returns 0, non-zero when it could not be
 * recorded (a null text, a failing sink, a log that cannot be written). */
int __cdecl VestrialReport(int level, const char* text, const char* tag, const char* version);

#ifdef __cplusplus
}
#endif

#endif
