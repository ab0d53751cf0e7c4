#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, what the server's answer is,
told as it is, and its text decoded by the encoding it declares. One CTest
test, host_end_to_end.DocumentTruth, run through tests/support/run_group.py."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import diag, diag_json  # noqa: E402
from key_servers import CannedServer, ok_head, one_key_document  # noqa: E402

# This group's loopback addresses and names.
# DocumentTruthTest's servers, one for each answer.
ADDRESS_ANSWERS = "127.0.26.%d"
# Its servers of documents whose keys must stay apart and add up.
ADDRESS_KEYS = "127.0.33.%d"


def keys_document(*keys):
    """A key document of (serial, hard limit, in use) keys of type 0, the
    numbers as written."""
    return ("<?xml version=\"1.0\"?>\n<KeysInfo><ServerVersion>8.5.1</ServerVersion>\n" + "".join(
        "<KeyDetails><KeyType>0</KeyType><SerialNumber>%s</SerialNumber><HardLimit>%s</HardLimit>"
        "<LicenseInUse>%s</LicenseInUse><PartNumber>KV1000-01</PartNumber></KeyDetails>\n" % key for key in keys)
            + "</KeysInfo>\n").encode()


def licence_series(path, family):
    """The metrics file's series of `family`: their label sets and values."""
    series = {}
    with open(path, encoding="utf-8") as metrics:
        for line in metrics:
            if line.startswith(family + "{"):
                labels, value = line.rsplit(" ", 1)
                series[frozenset(re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', labels))] = int(value)
    return series


class DocumentTruthTest(unittest.TestCase):
    """What the server's answer is, told as it is: cut short of the length it
    declares, an error page, an HTML page or another document, UTF-16; and
    its text decoded by the encoding it declares."""

    WHOLE = one_key_document("3F2A0B11").encode()
    HTML = b"<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>It works</body></html>\n"
    NOT_FOUND = b"<html><body><h1>404 Not Found</h1></body></html>\n"
    BAD_REQUEST = b"<html><body><h1>400 Bad Request</h1></body></html>\n"
    UTF16 = one_key_document("3F2A0B11", '<?xml version="1.0" encoding="UTF-16"?>\n').encode("utf-16")
    # The server declares twice what it sends: the document it sends is whole.
    ANSWERS = (
        ("shorter-than-declared", ok_head(WHOLE, 2 * len(WHOLE)), WHOLE, "server-answer-cut",
         "the server's answer was cut after %d bytes" % len(WHOLE),
         "the server's answer was cut after %d bytes: it declares %d" % (len(WHOLE), 2 * len(WHOLE))),
        ("error-page", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: %d\r\n" % len(NOT_FOUND),
         NOT_FOUND, "server-error-page",
         "%s answers keyinfo.xml with HTTP status 404: an error page, not its key document",
         "the server answers keyinfo.xml with HTTP status 404: an error page, not its key document"),
        # The first status of an error page.
        ("bad-request",
         "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: %d\r\n" % len(BAD_REQUEST),
         BAD_REQUEST, "server-error-page",
         "%s answers keyinfo.xml with HTTP status 400: an error page, not its key document",
         "the server answers keyinfo.xml with HTTP status 400: an error page, not its key document"),
        ("server-error", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 21\r\n", b"Internal Server Error",
         "server-error-page", "%s answers keyinfo.xml with HTTP status 500: an error page, not its key document",
         "the server answers keyinfo.xml with HTTP status 500: an error page, not its key document"),
        ("html-page", ok_head(HTML), HTML, "server-not-key-document",
         "the keyinfo.xml of %s is an HTML page, not a key document",
         "the server's keyinfo.xml is an HTML page, not a key document"),
        ("another-root", ok_head(b"<Status>up</Status>"), b"<Status>up</Status>", "server-not-key-document",
         "the keyinfo.xml of %s is a document whose root element is <Status>, not <KeysInfo>, not a key document",
         "the server's keyinfo.xml is a document whose root element is <Status>, not <KeysInfo>, not a key document"),
        ("utf-16", ok_head(UTF16), UTF16, "server-document-utf16",
         "the document is UTF-16; the module's readers need 8-bit text",
         "the document is UTF-16; the module's readers need 8-bit text"),
    )

    def test_each_answer_is_named_in_the_doctor_and_the_text(self):
        for number, (name, head, body, rule, reason, why) in enumerate(self.ANSWERS, start=2):
            address = ADDRESS_ANSWERS % number
            with self.subTest(name), CannedServer(address, head, body), tempfile.TemporaryDirectory() as work:
                done, report = diag_json("doctor", "--server", address, cwd=work)
                text = diag("server", address, cwd=work).stdout.decode()
                server = next(v for v in report["verdicts"] if v["area"] == "server")
                self.assertEqual((done.returncode, server["verdict"], server["rule"]), (1, "failure", rule), server)
                self.assertEqual(server["reason"], reason.replace("%s", address))
                self.assertNotIn("server-without-keys", [p["rule"] for p in server["problems"]])
                self.assertIn("   why: " + why + "\n", text)

    # Keys whose serials the readers cut alike, a serial listed twice, counts
    # past what a signed sum holds and counts written with blanks: each key
    # its own series, named by the doctor, and its numbers added up.
    KEYS = (
        ("serials-cut-alike", keys_document(("ABCDEFGH01", 10, 1), ("ABCDEFGH02", 10, 10)),
         ("warning", "licences-in-use", "all licences of ABCDEFGH02 (VTX, 10 of 10) are in use"),
         {frozenset({("serial", "ABCDEFGH01"), ("reader_serial", "ABCDEFGH"), ("type", "VTX")}): 1,
          frozenset({("serial", "ABCDEFGH02"), ("reader_serial", "ABCDEFGH"), ("type", "VTX")}): 10}),
        ("serial-listed-twice", keys_document(("3F2A0B11", 5, 1), ("3F2A0B11", 5, 5)),
         ("warning", "licences-in-use", "all licences of 3F2A0B11 (VTX, 5 of 5) are in use"),
         {frozenset({("serial", "3F2A0B11"), ("type", "VTX")}): 1,
          frozenset({("serial", "3F2A0B11"), ("type", "VTX"), ("occurrence", "2")}): 5}),
        ("huge-counts", keys_document(*[("K%07d" % i, 999999999999999999, 999999999999999998) for i in range(10)]),
         ("ok", "licences-free", "9999999999999999980 of 9999999999999999990 licences in use on 10 keys"), None),
        ("counts-with-blanks", keys_document(("3F2A0B11", " 25 ", "\t3\n")),
         ("ok", "licences-free", "3 of 25 licences in use on 1 key"),
         {frozenset({("serial", "3F2A0B11"), ("type", "VTX")}): 3}),
        # A serial holding a quote, a backslash and a line feed: each escaped
        # in its label, the sample kept on one line.
        ("serial-to-escape", keys_document(('A"\\B\nC', 5, 1)),
         ("ok", "licences-free", "1 of 5 licences in use on 1 key"),
         {frozenset({("serial", 'A\\"\\\\B\\nC'), ("type", "VTX")}): 1}),
    )

    def test_keys_stay_apart_and_their_licences_add_up(self):
        for number, (name, body, (verdict, rule, reason), in_use) in enumerate(self.KEYS, start=10):
            address = ADDRESS_KEYS % number
            with self.subTest(name), CannedServer(address, ok_head(body), body), tempfile.TemporaryDirectory() as work:
                _, report = diag_json("doctor", "--server", address, "--prom", "keys.prom", cwd=work)
                keys = next(v for v in report["verdicts"] if v["area"] == "keys")
                self.assertEqual((keys["verdict"], keys["rule"], keys["reason"]), (verdict, rule, reason))
                if name == "serial-listed-twice":
                    self.assertIn(("keys-listed-twice", "the document lists 3F2A0B11 (VTX) for more than one key"),
                                  [(p["rule"], p["reason"]) for p in keys["problems"]])
                if in_use is not None:
                    self.assertEqual(licence_series(os.path.join(work, "keys.prom"), "tessary_key_licences_in_use"),
                                     in_use)

    # Documents odd inside, each named where it shows.
    ONE_KEY = one_key_document("3F2A0B11").encode()
    SECOND = b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(ONE_KEY) + ONE_KEY
    NUL = ONE_KEY.replace(b"<KeyDetails>", b"\0\0<KeyDetails>")
    LATIN1_WITH_MARK = b"\xef\xbb\xbf" + one_key_document("3F2A0B11", '<?xml version="1.0" encoding="ISO-8859-1"?>\n').encode()
    DEEP = b"<KeysInfo><ServerVersion>8.5.1</ServerVersion>" + b"<a>" * 100 + b"</a>" * 100 + b"</KeysInfo>\n"
    LONG_COMMENT = ONE_KEY.replace(b"</KeyDetails>", b"</KeyDetails>\n<!--" + b"c" * 262144 + b"-->")
    ODD = (
        ("two-answers", ok_head(ONE_KEY), ONE_KEY + SECOND,
         ("failure", "server-two-answers",
          "%%s sent two answers on one connection, stored as one document (the second after %d bytes)" % len(ONE_KEY)),
         None),
        ("nul-bytes", ok_head(NUL), NUL,
         ("failure", "server-not-key-document", "the keyinfo.xml of %%s is a document holding NUL bytes, the first "
          "after %d bytes, not a key document" % NUL.index(b"\0")), None),
        ("mark-and-declaration", ok_head(LATIN1_WITH_MARK), LATIN1_WITH_MARK, None,
         ("warning", "document-not-read-in-full", "the host did not read the document in full: the document begins "
          "with a UTF-8 byte order mark but declares ISO-8859-1")),
        ("nested-too-deep", ok_head(DEEP), DEEP,
         ("failure", "server-without-keys", "%s answers, but its document holds no key the readers can take"),
         ("warning", "document-not-read-in-full",
          "the host did not read the document in full: the document nests elements more than 64 deep")),
        ("comment-of-256-kib", ok_head(LONG_COMMENT), LONG_COMMENT, ("ok", "server-answers", None),
         ("warning", "document-not-read-in-full", "the host did not read the document in full: the document holds a "
          "comment of 262144 bytes, more than the 131072 the host's XML reader takes")),
    )

    def test_documents_odd_inside_are_named_where_they_show(self):
        for number, (name, head, body, server, keys) in enumerate(self.ODD, start=20):
            address = ADDRESS_KEYS % number
            with self.subTest(name), CannedServer(address, head, body), tempfile.TemporaryDirectory() as work:
                done, report = diag_json("doctor", "--server", address, cwd=work)
                # A whole document, its exit code the process's.
                self.assertEqual(report["exitCode"], done.returncode, done.stderr)
                verdicts = {v["area"]: v for v in report["verdicts"]}
                for area, expected in (("server", server), ("keys", keys)):
                    if expected is None:
                        continue
                    verdict, rule, reason = expected
                    self.assertEqual((verdicts[area]["verdict"], verdicts[area]["rule"]), (verdict, rule), area)
                    if reason is not None:
                        self.assertEqual(verdicts[area]["reason"], reason.replace("%s", address))
                if name == "comment-of-256-kib":
                    # Never handed to Wine's XmlLite, which faults on it.
                    self.assertNotIn(b"page fault", done.stderr)
                    # The keys the readers found, beside the refusal.
                    decoded = next(i for i in report["inquiries"] if i["inquiry"] == "keys")["decoded"]
                    self.assertEqual([k["serialNumber"] for k in decoded["keys"]], ["3F2A0B11"])

    def test_a_redirect_to_another_server_is_named_with_its_target(self):
        first, second = ADDRESS_KEYS % 30, ADDRESS_KEYS % 31
        target = "http://%s:6002/keyinfo.xml" % second
        redirect = "HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n" % target
        with CannedServer(first, redirect, b""), CannedServer(second, ok_head(self.ONE_KEY), self.ONE_KEY), \
                tempfile.TemporaryDirectory() as work:
            _, report = diag_json("doctor", "--server", first, cwd=work)
            text = diag("server", first, cwd=work).stdout.decode()
        server = next(v for v in report["verdicts"] if v["area"] == "server")
        self.assertEqual((server["verdict"], server["rule"], server["reason"]),
                         ("warning", "server-redirected",
                          "%s redirects keyinfo.xml to %s: the keys are that server's" % (first, target)))
        stored = "stored from %s, redirected from http://%s:6002/keyinfo.xml" % (target, first)
        self.assertIn("   why: " + stored + "\n", text)
        keys = next(v for v in report["verdicts"] if v["area"] == "keys")
        self.assertIn("keyinfo.xml stored in this run from %s, redirected from http://%s:6002/keyinfo.xml"
                      % (target, first), keys["details"])

    def test_the_records_are_shown_by_the_encoding_the_document_declares(self):
        documents = (("UTF-8", "\u00c93F2A0B1".encode("utf-8")), ("UTF-8", "3F2A0B1\u00c9".encode("utf-8")),
                     ("ISO-8859-1", "\u00c93F2A0B1".encode("latin-1")),
                     ("windows-1252", "\u20ac\u00c93F2A0B".encode("cp1252")))
        for number, (encoding, serial) in enumerate(documents, start=10):
            address = ADDRESS_ANSWERS % number
            body = one_key_document("@", '<?xml version="1.0" encoding="%s"?>\n' % encoding).encode().replace(b"@", serial)
            with self.subTest(encoding=encoding, serial=serial), CannedServer(address, ok_head(body), body), \
                    tempfile.TemporaryDirectory() as work:
                _, report = diag_json("doctor", "--server", address, cwd=work)
            keys = next(i for i in report["inquiries"] if i["inquiry"] == "keys")["decoded"]
            self.assertTrue(keys["fullReading"]["read"], keys["fullReading"])
            # Its one key is listed: nothing dropped, so the list is not cut.
            self.assertEqual((keys["dropped"], keys["droppedCount"], keys["droppedCut"]), ([], 0, False))
            # The record keeps 8 bytes: of the UTF-8 serials, 7 characters and
            # the first byte of the last, shown as U+FFFD.
            self.assertEqual(keys["keys"][0]["serialNumber"], serial[:8].decode(encoding, "replace"))
            self.assertEqual(keys["keys"][0]["document"]["serialNumber"], serial.decode(encoding))
            self.assertEqual([cut["field"] for cut in keys["keys"][0]["cut"]], ["serialNumber"] if len(serial) > 8 else [])
            self.assertEqual(next(v for v in report["verdicts"] if v["area"] == "keys")["rule"], "licences-free")


if __name__ == "__main__":
    unittest.main()
