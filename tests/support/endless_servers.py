"""Key servers on loopback that never stop sending, for the suites: header
lines without end (1 MiB a write), a body of chunks without end (400 KiB a
second), and one
header line without end. Each sends until its client goes or the user ends."""
import socket
import threading

HEADER_LINE = b"X-Padding: " + b"a" * 1011 + b"\r\n"  # 1 KiB
CHUNK = b"1000\r\n" + b" " * 0x1000 + b"\r\n"


def endless_headers(client, stop):
    client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n")
    block = HEADER_LINE * 1024
    while not stop.is_set():
        client.sendall(block)


def endless_chunks(client, stop):
    """A chunk of 4 KiB every 10 ms: as fast, the module would reach the
    most it stores within the deadline on one machine and not on another."""
    client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
                   b"15\r\n<?xml version=\"1.0\"?>\r\n")
    while not stop.wait(0.01):
        client.sendall(CHUNK)


def huge_header(client, stop):
    client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nX-Huge: ")
    block = b"a" * (1 << 20)
    while not stop.is_set():
        client.sendall(block)


class EndlessServers:
    """One listener per (address, shape) on the key server's port; every
    connection is answered by its shape on a thread of its own."""

    def __init__(self, shapes, port=6002):
        self.stop = threading.Event()
        self.sockets = []
        for address, shape in shapes:
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((address, port))
            listener.listen(8)
            self.sockets.append(listener)
            threading.Thread(target=self.accept, args=(listener, shape), daemon=True).start()

    def accept(self, listener, shape):
        while not self.stop.is_set():
            try:
                client, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(client, shape), daemon=True).start()

    def answer(self, client, shape):
        try:
            client.recv(4096)
            shape(client, self.stop)
        except OSError:
            pass
        finally:
            client.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for s in self.sockets:
            s.close()
