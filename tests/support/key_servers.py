"""Key servers of a test's own on loopback, for the end-to-end groups: one
that answers every request alike, one whose answer the test scripts; and
the documents and answers they serve."""
import http.server
import socket
import socketserver
import struct
import threading


class CannedServer:
    """A key server on loopback that answers every request with `head` (the
    status line and headers) and, for GET, `body`, whatever length the head
    declares, then closes the connection."""

    def __init__(self, address, head, body, port=6002):
        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self, with_body):
                self.wfile.write(head.encode("ascii") + b"\r\n" + (body if with_body else b""))
                self.close_connection = True

            def do_GET(self):
                self.answer(True)

            def do_HEAD(self):
                self.answer(False)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def server_bind(self):  # without http.server's name lookup, which waits on a name server
                socketserver.TCPServer.server_bind(self)

        self.server = Server((address, port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def one_key_document(serial, declaration='<?xml version="1.0"?>\n'):
    return (declaration + "<KeysInfo><ServerVersion>8.5.1</ServerVersion>\n<KeyDetails><KeyType>0</KeyType>"
            "<SerialNumber>" + serial + "</SerialNumber><HardLimit>25</HardLimit><LicenseInUse>3</LicenseInUse>"
            "<PartNumber>KV1000-01</PartNumber></KeyDetails>\n</KeysInfo>\n")


def ok_head(body, declared=None):
    return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n" % (
        len(body) if declared is None else declared)


def key_document(version, *serials):
    keys = "".join("<KeyDetails><KeyType>0</KeyType><SerialNumber>%s</SerialNumber><HardLimit>5</HardLimit>"
                   "<LicenseInUse>1</LicenseInUse><PartNumber>VX0100-01</PartNumber></KeyDetails>\n" % serial
                   for serial in serials)
    return ("<KeysInfo><ServerVersion>%s</ServerVersion>\n%s</KeysInfo>\n" % (version, keys)).encode()


class ScriptedServer:
    """A key server on port 6002 of `address` whose answer to /keyinfo.xml is
    `answer(connection)`; / gets a short status page. Each connection is
    closed after its answer. `asked` is set once /keyinfo.xml was asked for,
    `answered` once that answer went out."""

    def __init__(self, address, answer):
        self.answer = answer
        self.asked = threading.Event()
        self.answered = threading.Event()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, 6002))
        self.listener.listen(8)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.one, args=(client,), daemon=True).start()

    def one(self, client):
        with client:
            try:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = client.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                if request.split(b" ")[1] == b"/keyinfo.xml":
                    self.asked.set()
                    self.answer(client)
                    self.answered.set()
                else:
                    client.sendall(answer_of(b"<html>key server</html>", b"text/html"))
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.listener.shutdown(socket.SHUT_RDWR)  # ends the accept
        self.listener.close()


def answer_of(body, kind=b"text/xml", declared=None):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: " + kind + b"\r\nContent-Length: " +
            str(len(body) if declared is None else declared).encode() + b"\r\nConnection: close\r\n\r\n" + body)


def serving(body):
    return lambda client: client.sendall(answer_of(body))


def reset(client):
    """Ends the connection with a reset rather than a close."""
    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
