#!/usr/bin/env python3
"""The update server for the update dialog's tests, on 127.0.0.1 only.

Serves ROOT (with its UPDATE directory) to one account and answers LIST with MS-DOS style lines: the lines
of the file named by --listing when given, else one line per file of the current directory. Prints the
port it listens on, then serves until killed.
"""
import argparse
import datetime
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def dos_line(path, name):
    st = os.stat(path)
    t = datetime.datetime.fromtimestamp(st.st_mtime)
    return "%s  %s %20d %s" % (t.strftime("%m-%d-%y"), t.strftime("%I:%M%p"), st.st_size, name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--listing")
    ap.add_argument("--rate", type=int, default=0, help="bytes per second of downloads (0: unlimited)")
    args = ap.parse_args()

    class Handler(FTPHandler):
        def ftp_LIST(self, path):
            if args.listing:
                with open(args.listing, encoding="latin-1") as f:
                    lines = [l.rstrip("\r\n") for l in f if l.strip()]
            else:
                folder = self.fs.ftp2fs(self.fs.cwd)
                lines = [dos_line(os.path.join(folder, n), n) for n in sorted(os.listdir(folder))]
            data = "".join(l + "\r\n" for l in lines).encode("latin-1")
            self.push_dtp_data(data, cmd="LIST")
            return path

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    Handler.authorizer = authorizer
    Handler.masquerade_address = "127.0.0.1"
    Handler.permit_foreign_addresses = False
    if args.rate:
        dtp = ThrottledDTPHandler
        dtp.write_limit = args.rate
        dtp.ac_out_buffer_size = 8192
        Handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
