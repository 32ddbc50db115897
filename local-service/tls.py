"""The local service's certificates: a CA of its own and a server certificate for localhost,
made once with the openssl program and kept in the data folder."""
import subprocess
import tempfile
from pathlib import Path

SERVER_EXTENSIONS = """subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
"""


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def ensure_certificates(folder: Path, ca_name="Brontavel Local Service CA"):
    """Returns (CA certificate, server certificate, server key), creating them the first time."""
    folder.mkdir(parents=True, exist_ok=True)
    ca, ca_key = folder / "ca.pem", folder / "ca.key"
    cert, key = folder / "server.pem", folder / "server.key"
    if cert.exists() and key.exists() and ca.exists():
        return ca, cert, key
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", str(ca_key), "-out", str(ca), "-days", "3650",
            "-subj", f"/CN={ca_name}",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with tempfile.TemporaryDirectory() as tmp:
        csr, ext = Path(tmp) / "server.csr", Path(tmp) / "server.ext"
        ext.write_text(SERVER_EXTENSIONS)
        openssl("req", "-new", *curve, "-keyout", str(key), "-out", str(csr), "-subj", "/CN=localhost")
        openssl("x509", "-req", "-in", str(csr), "-CA", str(ca), "-CAkey", str(ca_key), "-CAcreateserial",
                "-out", str(cert), "-days", "825", "-extfile", str(ext))
    for private in (ca_key, key):
        private.chmod(0o600)
    return ca, cert, key
