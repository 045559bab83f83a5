#!/usr/bin/env python3
"""A real SMTP server on loopback for the mail tests (aiosmtpd).

Listens on 127.0.0.1 on a free port and prints "READY <port>" once it accepts connections.
Every accepted message is written to the folder given with --dir:
  <n>.eml       the data as received
  <n>-<k>.bin   the decoded attachments, in order
  <n>.json      envelope, greeting, TLS and login state, decoded headers, body, attachments
(<n>.json is written last and renamed into place, so a test sees whole messages only.)
Stops when its standard input closes or on SIGTERM.

Options:
  --starttls CERT KEY   offer STARTTLS and require it before MAIL
  --implicit CERT KEY   TLS from the first byte (smtps)
  --user U --password P require a login; only this user and password are accepted
  --refuse-rcpt ADDR    answer RCPT TO:<ADDR> with 550
  --gate                hold the answer to each message's data until a line arrives on standard input
"""
import argparse
import asyncio
import json
import os
import signal
import ssl
import sys
from email import policy
from email.parser import BytesParser

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder, refuse_rcpt, gate):
        self.folder = folder
        self.refuse_rcpt = (refuse_rcpt or "").lower()
        self.count = 0
        self.gate = gate  # an asyncio.Queue of lines from standard input, or None

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse_rcpt and address.lower() == self.refuse_rcpt:
            return "550 5.1.1 Destinatario recusado pelo servidor de teste"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.gate is not None:
            await self.gate.get()
        self.count += 1
        n = self.count
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8", "surrogateescape")
        with open(os.path.join(self.folder, "%d.eml" % n), "wb") as f:
            f.write(raw)

        message = BytesParser(policy=policy.default).parsebytes(raw)
        headers = {}
        for key, value in message.items():
            headers.setdefault(key.lower(), []).append(str(value))
        body = ""
        attachments = []
        for part in message.walk():
            if part.is_multipart():
                continue
            filename = part.get_filename()
            if filename is None and part.get_content_disposition() != "attachment":
                if part.get_content_type() == "text/plain" and not body:
                    body = part.get_content()
                continue
            data = part.get_payload(decode=True) or b""
            path = os.path.join(self.folder, "%d-%d.bin" % (n, len(attachments) + 1))
            with open(path, "wb") as f:
                f.write(data)
            attachments.append({
                "filename": filename,
                "contentType": part.get_content_type(),
                "encoding": str(part.get("Content-Transfer-Encoding", "")),
                "path": path,
            })

        auth = session.auth_data
        info = {
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "ehlo": session.host_name,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "login": auth.login.decode("utf-8") if isinstance(auth, LoginPassword) else None,
            "headers": headers,
            "body": body,
            "attachments": attachments,
        }
        target = os.path.join(self.folder, "%d.json" % n)
        with open(target + ".tmp", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False, indent=1)
        os.replace(target + ".tmp", target)
        return "250 Message accepted for delivery"


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--implicit", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse-rcpt")
    parser.add_argument("--gate", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    gate = asyncio.Queue() if args.gate else None
    store = Store(args.dir, args.refuse_rcpt, gate)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == (args.user or "").encode("utf-8")
              and auth_data.password == (args.password or "").encode("utf-8"))
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    kwargs = {"hostname": "smtp.teste.local", "data_size_limit": 64 * 1024 * 1024}
    if args.user is not None:
        kwargs.update(authenticator=authenticator, auth_required=True)
    if args.starttls:
        kwargs.update(tls_context=tls_context(*args.starttls), require_starttls=True)
    elif args.user is not None and not args.implicit:
        kwargs.update(auth_require_tls=False)
    server_tls = tls_context(*args.implicit) if args.implicit else None
    if args.implicit:
        # The connection is TLS from the start: a login needs no STARTTLS.
        kwargs.update(auth_require_tls=False)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(store, **kwargs), "127.0.0.1", 0, ssl=server_tls)
    port = server.sockets[0].getsockname()[1]
    print("READY %d" % port, flush=True)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)

    def on_input():
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            stop.set()
        elif gate is not None:
            for _ in range(data.count(b"\n")):
                gate.put_nowait(True)

    loop.add_reader(sys.stdin.fileno(), on_input)
    async with server:
        await stop.wait()


if __name__ == "__main__":
    asyncio.run(main())
