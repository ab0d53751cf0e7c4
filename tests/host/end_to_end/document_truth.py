#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, what the server's answer is,
told as it is, and its text decoded by the encoding it declares. One CTest
test, host_end_to_end.DocumentTruth, run through tests/support/run_group.py."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import diag, diag_json  # noqa: E402
from key_servers import CannedServer, ok_head, one_key_document  # noqa: E402

# This group's loopback addresses and names.
# DocumentTruthTest's servers, one for each answer.
ADDRESS_ANSWERS = "127.0.26.%d"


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
