#!/usr/bin/env python3
"""Compares the mail library's reading of messages with Python's email package.

    email_crosscheck.py QBTOOL corpus DIR     every msg_*.txt of DIR, made CR LF
                                              (python-test-data: the folder of
                                              Python's own email test messages)
    email_crosscheck.py QBTOOL mht FILE       the composed MHT archive

For each message, `qbtool mime-parse` and Python's parser must agree on the
content type and the MD5 of the decoded payload of every part, in
depth-first order. The messages where the two readings differ on purpose are
listed below with the reason; such a message fails the check when it starts
to agree, so that the list stays true.
"""

import email
import email.policy
import hashlib
import os
import subprocess
import sys
import tempfile

# Where this library and Python's email read a message differently, and why.
KNOWN_DIFFERENCES = {
    "msg_14.txt": "Content-Type names the bare major type 'text': the library keeps it, Python takes text/plain",
    "msg_15.txt": "a nested multipart reuses its parent's boundary: the library reads the children into the "
                  "inner part, Python gives the inner part no children",
    "msg_16.txt": "message/delivery-status is content here; Python reads its blocks as header-only messages",
    "msg_17.txt": "a multipart without any delimiter line: the library keeps an empty multipart with its "
                  "preamble, Python reads the body as the payload",
    "msg_19.txt": "the text begins with a folded line without colon: the library reads it as a field name up to "
                  "the next colon, Python starts the body there",
    "msg_31.txt": "the boundary parameter does not match the delimiter lines: as msg_17",
    "msg_33.txt": "the boundary is an RFC 2231 parameter (boundary*=), which the library does not read",
    "msg_35.txt": "the header has no empty line after it: read leniently, the last line is taken as the end "
                  "of the header, Python makes it the body",
    "msg_36.txt": "message/external-body is content here; Python reads it as an embedded message",
    "msg_37.txt": "a delimiter line right after another one: the library reads it as the next part's header, "
                  "Python sees an empty part",
    "msg_38.txt": "nested multiparts reuse one boundary, and base64 lines that are not groups of four are left out",
    "msg_39.txt": "nested multiparts reuse one boundary, and base64 lines that are not groups of four are left out",
    "msg_43.txt": "message/delivery-status is content here, as msg_16",
    "msg_47.txt": "part headers run into their bodies without an empty line: read leniently, the body line "
                  "ends the header, Python makes it the body",
}


def python_parts(data):
    message = email.message_from_bytes(data, policy=email.policy.compat32)
    parts = []
    for part in message.walk():
        ctype = part.get_content_type()
        if part.is_multipart():
            parts.append((ctype, "-"))
            continue
        payload = part.get_payload(decode=True) or b""
        if part.get("content-transfer-encoding", "").strip().lower() == "quoted-printable":
            # Python's decoder ends decoded lines in LF; the line ends of the
            # message are CR LF.
            payload = payload.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        parts.append((ctype, hashlib.md5(payload).hexdigest()))
    return parts


def library_parts(qbtool, path):
    result = subprocess.run([qbtool, "mime-parse", path], capture_output=True, check=False)
    if result.returncode != 0:
        raise RuntimeError("qbtool mime-parse %s failed: %s" % (path, result.stderr.decode(errors="replace")))
    parts = []
    for line in result.stdout.decode().splitlines()[1:]:
        fields = line.split(" ")
        parts.append((fields[1], fields[-1][len("md5="):]))
    return parts


def compare(qbtool, path, data):
    ours = library_parts(qbtool, path)
    theirs = python_parts(data)
    return ours == theirs, ours, theirs


def check_corpus(qbtool, folder):
    if folder == "python-test-data":
        import test
        folder = os.path.join(os.path.dirname(test.__file__), "test_email", "data")
    failures = []
    names = sorted(n for n in os.listdir(folder) if n.startswith("msg_") and n.endswith(".txt"))
    if len(names) < 40:
        failures.append("only %d messages in %s" % (len(names), folder))
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            with open(os.path.join(folder, name), "rb") as source:
                data = source.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            path = os.path.join(scratch, name)
            with open(path, "wb") as target:
                target.write(data)
            try:
                same, ours, theirs = compare(qbtool, path, data)
            except RuntimeError as error:
                failures.append(str(error))
                continue
            if same and name in KNOWN_DIFFERENCES:
                failures.append("%s now agrees; take it off the list" % name)
            elif not same and name not in KNOWN_DIFFERENCES:
                failures.append("%s differs:\n  qbtool %s\n  python %s" % (name, ours, theirs))
    return failures


def check_mht(qbtool, path):
    with open(path, "rb") as source:
        data = source.read()
    same, ours, theirs = compare(qbtool, path, data)
    failures = [] if same else ["%s differs:\n  qbtool %s\n  python %s" % (path, ours, theirs)]
    types = [ctype for ctype, _ in theirs]
    if types != ["multipart/related", "text/html", "image/png", "image/gif"]:
        failures.append("Python reads the parts %s" % types)
    return failures


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("corpus", "mht"):
        print(__doc__, file=sys.stderr)
        return 2
    qbtool, mode, target = sys.argv[1:]
    failures = check_corpus(qbtool, target) if mode == "corpus" else check_mht(qbtool, target)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
