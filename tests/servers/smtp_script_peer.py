#!/usr/bin/python3
# A scripted SMTP peer for what a real server will not do (odd greetings, replies split over
# segments or two in one, a close instead of a reply, no reply at all). It listens on
# 127.0.0.1 at a free port, prints "PORT n", serves one connection by its script and appends
# every byte it receives to the record file.
#   smtp_script_peer.py RECORD STEP...
# Steps: "send:TEXT" (\r and \n as escapes), "sleep:MS", "line" (wait for one line),
# "data" (wait for the line "." that ends message data), "close", "hang" (answer nothing more).
import socket
import sys
import time


def main():
    record, steps = sys.argv[1], sys.argv[2:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    pending = bytearray()

    def receive():
        try:
            chunk = conn.recv(4096)
        except ConnectionError:
            chunk = b""
        with open(record, "ab") as out:
            out.write(chunk)
        pending.extend(chunk)
        return chunk

    def wait_for(marker):
        while True:
            at = pending.find(marker)
            if at >= 0:
                del pending[:at + len(marker)]
                return True
            if not receive():
                return False

    def wait_for_data_end():
        while True:
            if pending.startswith(b".\r\n"):
                del pending[:3]
                return True
            at = pending.find(b"\r\n.\r\n")
            if at >= 0:
                del pending[:at + 5]
                return True
            if not receive():
                return False

    for step in steps:
        kind, _, arg = step.partition(":")
        if kind == "send":
            conn.sendall(arg.replace("\\r", "\r").replace("\\n", "\n").encode("latin-1"))
        elif kind == "sleep":
            time.sleep(int(arg) / 1000.0)
        elif kind == "line":
            if not wait_for(b"\n"):
                break
        elif kind == "data":
            if not wait_for_data_end():
                break
        elif kind == "close":
            conn.close()
            return
        elif kind == "hang":
            break
    # Whatever else comes is recorded until the client closes.
    while receive():
        pass
    conn.close()


if __name__ == "__main__":
    main()
