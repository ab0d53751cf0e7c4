"""Key servers that give no answer in time, on loopback, for the suites and
the bench."""
import socket
import threading


class SilentServers:
    """Listeners on a key server's port that give no answer in time: one
    whose backlog is full and never accepted (Linux then drops further
    connections' packets), one that accepts and never reads, one that
    answers its headers and then a byte every half second. Closed, every
    connection with them, when the user ends."""

    def __init__(self, dropping, silent, trickling, port=6002):
        self.stop = threading.Event()
        self.sockets = []
        self.port = port
        self.fill(self.listen(dropping, 0))
        threading.Thread(target=self.accept, args=(self.listen(silent, 8), self.sockets.append),
                         daemon=True).start()
        threading.Thread(target=self.accept, args=(self.listen(trickling, 8), self.trickle),
                         daemon=True).start()

    def listen(self, address, backlog):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, self.port))
        listener.listen(backlog)
        self.sockets.append(listener)
        return listener

    def fill(self, listener):
        """Connections that fill the backlog, until one is not taken."""
        address = listener.getsockname()
        for _ in range(16):
            client = socket.socket()
            client.settimeout(1)
            self.sockets.append(client)
            try:
                client.connect(address)
            except socket.timeout:
                return
        raise AssertionError("the backlog of %s:%d does not fill" % address)

    def accept(self, listener, take):
        while not self.stop.is_set():
            try:
                client, _ = listener.accept()
            except OSError:
                return
            take(client)

    def trickle(self, client):
        self.sockets.append(client)

        def send():
            try:
                client.recv(4096)
                client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n<")
                while not self.stop.wait(0.5):
                    client.sendall(b" ")
            except OSError:
                pass
        threading.Thread(target=send, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for s in self.sockets:
            s.close()
