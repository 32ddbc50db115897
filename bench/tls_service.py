"""Serves a benchmark's handler over HTTPS on loopback, as the real service is reached: a test CA is
made per run and both programs trust it the same way (SSL_CERT_FILE for brontavel, --cacert for
curl). The service runs in a process of its own, so the driver's own work never slows it."""
import multiprocessing
import socket
import ssl
import subprocess
from http.server import ThreadingHTTPServer
from pathlib import Path


def make_ca(work):
    """Writes a CA and a certificate for 127.0.0.1 and localhost signed by it into work;
    returns the paths of the CA, the certificate and its key."""
    work = Path(work)
    ca, ca_key = work / "ca.pem", work / "ca.key"
    cert, key, csr, ext = work / "server.pem", work / "server.key", work / "server.csr", work / "server.ext"
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    quiet = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2",
                    "-subj", "/CN=brontavel bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"], **quiet)
    ext.write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", cert, "-days", "2", "-extfile", ext], **quiet)
    return ca, cert, key


class _Server(ThreadingHTTPServer):
    def get_request(self):
        connection, address = super().get_request()
        # An answer's head and body go out in separate writes: with Nagle's algorithm on, the body
        # would wait for the client's delayed ACK of the head, 40 ms. Services send at once.
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return connection, address


def _serve(handler, cert, key, ready):
    server = _Server(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    ready.send(f"https://127.0.0.1:{server.server_address[1]}")
    ready.close()
    server.serve_forever()


class Service:
    """handler: a BaseHTTPRequestHandler class. Gives url and ca (the path to trust); stop() ends it."""

    def __init__(self, handler, work):
        self.ca, cert, key = make_ca(work)
        fork = multiprocessing.get_context("fork")
        theirs, ours = fork.Pipe(duplex=False)
        self._process = fork.Process(target=_serve, args=(handler, cert, key, ours), daemon=True)
        self._process.start()
        ours.close()
        self.url = theirs.recv()
        theirs.close()

    def stop(self):
        self._process.terminate()
        self._process.join()
