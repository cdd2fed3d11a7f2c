#!/usr/bin/env python3
"""An HTTPS exchange service for the device-login tests, on a free loopback port.

Usage: exchange_server.py DIR trusted|rogue ANSWER_ID
Makes DIR/ca.pem, the test's own CA. With "trusted" the server's certificate is signed by it; with "rogue"
by another CA that the client does not know. Prints "PORT <n>" once listening and "GET <path>" per request;
answers {"id": ANSWER_ID}.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(d, name):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name,
            "-keyout", os.path.join(d, name + ".key"), "-out", os.path.join(d, name + ".pem"))


def make_server_cert(d, ca):
    ext = os.path.join(d, "san.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
            os.path.join(d, "server.key"), "-out", os.path.join(d, "server.csr"))
    openssl("x509", "-req", "-in", os.path.join(d, "server.csr"), "-CA", os.path.join(d, ca + ".pem"), "-CAkey",
            os.path.join(d, ca + ".key"), "-CAcreateserial", "-days", "2", "-extfile", ext, "-out",
            os.path.join(d, "server.pem"))


def main():
    d, mode, answer = sys.argv[1], sys.argv[2], sys.argv[3]
    make_ca(d, "ca")
    signer = "ca"
    if mode == "rogue":
        make_ca(d, "rogue")
        signer = "rogue"
    make_server_cert(d, signer)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            print("GET " + self.path, flush=True)
            body = json.dumps({"id": answer}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(d, "server.pem"), os.path.join(d, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
