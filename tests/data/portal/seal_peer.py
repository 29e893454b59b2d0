"""Opens and seals report-site packages with python3-cryptography, as an
independent reader and writer of the package format.

    seal_peer.py open <package.json> <password>    prints the payload's UTF-8 JSON
    seal_peer.py seal <payload.json> <password> <out.json> [rounds]
"""
import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def key_of(password, salt, rounds):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=rounds)
    return kdf.derive(password.encode("utf-8"))


def main():
    mode = sys.argv[1]
    if mode == "open":
        with open(sys.argv[2], encoding="utf-8") as f:
            blob = json.load(f)
        salt = base64.b64decode(blob["salt"], validate=True)
        nonce = base64.b64decode(blob["nonce"], validate=True)
        data = base64.b64decode(blob["data"], validate=True)
        plain = AESGCM(key_of(sys.argv[3], salt, int(blob["rounds"]))).decrypt(nonce, data, None)
        sys.stdout.buffer.write(plain)
    elif mode == "seal":
        with open(sys.argv[2], "rb") as f:
            plain = f.read()
        rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 250000
        salt, nonce = os.urandom(16), os.urandom(12)
        data = AESGCM(key_of(sys.argv[3], salt, rounds)).encrypt(nonce, plain, None)
        blob = {"salt": base64.b64encode(salt).decode(), "nonce": base64.b64encode(nonce).decode(),
                "data": base64.b64encode(data).decode(), "rounds": rounds}
        with open(sys.argv[4], "w", encoding="utf-8") as f:
            json.dump(blob, f)
    else:
        sys.exit("unknown mode")


main()
