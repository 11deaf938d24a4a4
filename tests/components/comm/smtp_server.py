"""A local SMTP server for the e-mail tests (127.0.0.1 only).

Usage: smtp_server.py --out DIR [--mode plain|starttls|tls] [--cert C --key K] [--user U --password P]
                      [--vanish] [--tls-optional] [--refuse-starttls] [--answer-after S]
                      [--answer-when-told] [--refuse-recipient]
Prints "READY <port>" once it accepts, then serves until its standard input closes. Each message received
is written to DIR/mail-<n>.json with the envelope and the parsed message (subject, from, to, body text,
attachments by name with their content). With --tls-optional a STARTTLS server also takes a login and a
message without it; with --refuse-starttls it offers STARTTLS but answers it with 454. With --answer-after
the server answers the client's greeting (EHLO) only after S seconds, as a slow relay or a TLS handshake does,
and prints "EHLO" when the greeting comes; with --answer-when-told as well, every later answer of the session
comes as late, and all come at once when a line "answer" comes on its standard input (the test tells it when
the user is done); with --refuse-recipient it
answers every recipient with 550 and prints "REFUSED".
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, out, vanish, implicit_tls):
        self.implicit_tls = implicit_tls
        self.out = out
        self.vanish = vanish
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.vanish:
            server.transport.abort()
            return "421 gone"
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body = ""
        attachments = {}
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name:
                attachments[name] = part.get_content() if isinstance(part.get_content(), str) \
                    else part.get_content().decode("latin-1")
            elif part.get_content_type() == "text/plain":
                body += part.get_content()
        self.count += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(msg["subject"]),
            "from": str(msg["from"]),
            "body": body,
            "attachments": attachments,
            "tls": session.ssl is not None or self.implicit_tls,
            "authenticated": bool(getattr(session, "authenticated", False)),
        }
        with open(os.path.join(self.out, "mail-%d.json" % self.count), "w") as f:
            json.dump(record, f)
        return "250 OK"


class SlowHandler(Handler):
    """Answers the greeting after `delay` seconds, and refuses every recipient when asked; prints each."""

    def __init__(self, out, vanish, implicit_tls, delay, refuse, told=None):
        super().__init__(out, vanish, implicit_tls)
        self.delay = delay
        self.refuse = refuse
        self.told = told

    async def hold(self):
        until = time.monotonic() + self.delay
        while time.monotonic() < until and not (self.told and self.told.is_set()):
            await asyncio.sleep(0.02)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        print("EHLO", flush=True)
        await self.hold()
        session.host_name = hostname
        return responses

    # Until told, each later answer comes as late as the greeting's, so that the session stays under way while a
    # busy machine's user takes long.
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.told:
            await self.hold()
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.told:
            await self.hold()
        return await super().handle_DATA(server, session, envelope)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.told:
            await self.hold()
        if self.refuse:
            print("REFUSED", flush=True)
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"


class RefusingStartTls(SMTP):
    async def smtp_STARTTLS(self, arg):
        await self.push("454 4.7.0 TLS not available due to temporary reason")


class RefusingController(Controller):
    def factory(self):
        return RefusingStartTls(self.handler, **self.SMTP_kwargs)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--mode", default="plain")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--vanish", action="store_true")
    p.add_argument("--tls-optional", action="store_true")
    p.add_argument("--refuse-starttls", action="store_true")
    p.add_argument("--answer-after", type=float, default=0)
    p.add_argument("--answer-when-told", action="store_true")
    p.add_argument("--refuse-recipient", action="store_true")
    a = p.parse_args()

    context = None
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == (a.user or "").encode() \
            and auth_data.password == (a.password or "").encode()
        return AuthResult(success=ok, handled=False)

    kwargs = {}
    if a.user:
        kwargs["authenticator"] = authenticator
        # With TLS from the start the server's STARTTLS bookkeeping does not know the session is encrypted.
        kwargs["auth_require_tls"] = a.mode == "starttls" and not a.tls_optional
    if a.mode == "starttls":
        kwargs["tls_context"] = context
        kwargs["require_starttls"] = not a.tls_optional
    port = free_port()
    kind = RefusingController if a.refuse_starttls else Controller
    told = threading.Event() if a.answer_when_told else None
    if a.answer_after > 0 or a.refuse_recipient:
        handler = SlowHandler(a.out, a.vanish, a.mode == "tls", a.answer_after, a.refuse_recipient, told)
    else:
        handler = Handler(a.out, a.vanish, a.mode == "tls")
    controller = kind(handler, hostname="127.0.0.1", port=port,
                      ssl_context=context if a.mode == "tls" else None,
                      server_hostname="127.0.0.1", **kwargs)
    if a.mode == "tls":
        # The readiness probe connects with TLS; the test certificate is not one it trusts.
        def trigger():
            probe = ssl.create_default_context()
            probe.check_hostname = False
            probe.verify_mode = ssl.CERT_NONE
            with socket.create_connection(("127.0.0.1", port), 2) as raw:
                with probe.wrap_socket(raw) as tls:
                    tls.recv(1024)
        controller._trigger_server = trigger
    controller.start()
    print("READY %d" % port, flush=True)
    for line in sys.stdin:
        if told and line.strip() == "answer":
            told.set()
    controller.stop()


if __name__ == "__main__":
    main()
