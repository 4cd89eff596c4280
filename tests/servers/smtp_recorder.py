#!/usr/bin/python3
# A real SMTP server for the transport tests: aiosmtpd on 127.0.0.1 at a free port, which it
# prints as "PORT n". Each message's envelope and content go into the record folder (msgN.envelope
# with "MAIL addr" and "RCPT addr" lines, msgN.content as received) before the server replies;
# marked senders and recipients are refused.
#   smtp_recorder.py FOLDER [--refuse-sender ADDR]... [--refuse-rcpt ADDR]...
import argparse
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, record, refused_senders, refused_rcpts):
        self.record = record
        # Marks may be given with or without angle brackets; the server hands over the bare address.
        self.refused_senders = {a.strip("<>") for a in refused_senders}
        self.refused_rcpts = {a.strip("<>") for a in refused_rcpts}
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address in self.refused_senders:
            return "553 5.1.8 sender refused by the test"
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused_rcpts:
            return "550 5.1.1 recipient refused by the test"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.record, "msg%d" % self.count)
        with open(stem + ".envelope", "w", encoding="utf-8", newline="") as out:
            out.write("MAIL %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                out.write("RCPT %s\n" % rcpt)
        # The content last: its presence says the message is complete.
        with open(stem + ".part", "wb") as out:
            out.write(envelope.original_content or b"")
        os.rename(stem + ".part", stem + ".content")
        return "250 2.0.0 stored"


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--refuse-sender", action="append", default=[])
    parser.add_argument("--refuse-rcpt", action="append", default=[])
    args = parser.parse_args()
    handler = Recorder(args.record, args.refuse_sender, args.refuse_rcpt)
    loop = asyncio.get_running_loop()
    # The host name is given: the server's default looks it up in DNS, which can stall.
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="tessaravine.test", decode_data=False),
        "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
