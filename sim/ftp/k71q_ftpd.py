#!/usr/bin/python3
"""The simulated node's FTP server.

Serves the node's flash as the device "FLASH_FS:" (the folder FLASH_FS under
--root) and, while the shell has created it, the network device "upgrade:"
(the folder or link "upgrade" under --root). Names are matched without regard
to case, as on the node. Faults are read from --faults before every command:

    cut N          data transfers stop after N bytes (426)
    fail VERB      the command VERB (STOR, RETR, CWD, ...) is refused (550)
    hangup VERB    the control connection is closed on VERB
    endless RETR   a download never ends: the same block is sent for ever
    append N       a download brings N bytes more than the file holds

The port is written to --ready as "ftp=PORT".
"""

import argparse
import logging
import os
import posixpath
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

DEVICES = {"flash_fs:": ("FLASH_FS:", "FLASH_FS"), "upgrade:": ("upgrade:", "upgrade")}
NO_DEVICE = ".no-such-device"


def read_faults(path):
    faults = {"cut": None, "fail": set(), "hangup": set(), "endless": False, "append": 0}
    if not path:
        return faults
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if len(words) == 2 and words[0] == "cut" and words[1].isdigit():
                    faults["cut"] = int(words[1])
                elif len(words) == 2 and words[0] == "append" and words[1].isdigit():
                    faults["append"] = int(words[1])
                elif len(words) == 2 and words[0] in ("fail", "hangup"):
                    faults[words[0]].add(words[1].upper())
                elif words == ["endless", "RETR"]:
                    faults["endless"] = True
    except OSError:
        pass
    return faults


class NodeFS(AbstractedFS):
    """Virtual paths are "/DEVICE:/rest"; "/" and relative paths stay on the
    current device."""

    def __init__(self, root, cmd_channel):
        super().__init__(root, cmd_channel)
        self._cwd = "/FLASH_FS:/"

    @staticmethod
    def split(virtual):
        device, _, rest = virtual[1:].partition("/")
        return device, "/" + rest

    def ftpnorm(self, ftppath):
        cwd_device, cwd_rest = self.split(self.cwd)
        path = ftppath.replace("\\", "/")
        stripped = path.lstrip("/")
        first, _, remainder = stripped.partition("/")
        if first.endswith(":"):
            known = DEVICES.get(first.lower())
            device = known[0] if known else first
            rest = "/" + remainder
        elif path.startswith("/"):
            device, rest = cwd_device, path
        else:
            device, rest = cwd_device, posixpath.join(cwd_rest, path)
        rest = posixpath.normpath(rest)
        while rest.startswith("//"):
            rest = rest[1:]
        return "/" + device + ("" if rest == "/" else rest) + ("/" if rest == "/" else "")

    def device_folder(self, device):
        known = DEVICES.get(device.lower())
        if known is None:
            return os.path.join(self.root, NO_DEVICE)
        folder = os.path.join(self.root, known[1])
        return folder if os.path.isdir(folder) else os.path.join(self.root, NO_DEVICE)

    def ftp2fs(self, ftppath):
        device, rest = self.split(self.ftpnorm(ftppath))
        real = self.device_folder(device)
        for part in [p for p in rest.split("/") if p]:
            exact = os.path.join(real, part)
            if not os.path.exists(exact) and os.path.isdir(real):
                for name in os.listdir(real):
                    if name.lower() == part.lower():
                        exact = os.path.join(real, name)
                        break
            real = exact
        return real

    def fs2ftp(self, fspath):
        path = os.path.normpath(fspath)
        for device, folder in DEVICES.values():
            base = os.path.join(self.root, folder)
            if path == base or path.startswith(base + os.sep):
                rest = path[len(base):].replace(os.sep, "/") or "/"
                return "/" + device + ("/" if rest == "/" else rest)
        return "/FLASH_FS:/"

    def validpath(self, path):
        # Device folders may be links (upgrade: points at a card's flash);
        # only ".." escapes are refused, and ftpnorm already removes them.
        path = os.path.normpath(path)
        root = os.path.normpath(self.root)
        return path == root or path.startswith(root + os.sep)


class NodeDTP(DTPHandler):
    def _cut_limit(self):
        return read_faults(self.cmd_channel.faults_path)["cut"]

    def _abort(self):
        self._resp = ("426 Connection closed; transfer aborted.", logging.warning)
        self.close()

    def send(self, data):
        limit = self._cut_limit()
        if limit is not None and self.tot_bytes_sent + len(data) > limit:
            part = data[: max(0, limit - self.tot_bytes_sent)]
            if part:
                super().send(part)
            self._abort()
            return 0
        return super().send(data)

    def handle_read(self):
        super().handle_read()
        limit = self._cut_limit()
        if limit is not None and self.tot_bytes_received > limit and not self._closed:
            self._abort()

    handle_read_event = handle_read


class EndlessProducer:
    """A file without end."""

    block = b"\xa5" * 65536

    def more(self):
        return self.block


class NodeHandler(FTPHandler):
    dtp_handler = NodeDTP
    abstracted_fs = NodeFS
    use_sendfile = False
    faults_path = None
    banner = "VxWorks FTP server ready"

    def pre_process_command(self, line, cmd, arg):
        faults = read_faults(self.faults_path)
        if cmd in faults["hangup"]:
            self.close()
            return
        if cmd in faults["fail"]:
            self.respond("550 %s failed." % cmd)
            return
        super().pre_process_command(line, cmd, arg)

    def ftp_RETR(self, file):
        faults = read_faults(self.faults_path)
        if faults["endless"]:
            self.push_dtp_data(EndlessProducer(), isproducer=True, cmd="RETR")
            return file
        if faults["append"]:
            try:
                with open(file, "rb") as f:
                    data = f.read()
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            self.push_dtp_data(data + b"\x5a" * faults["append"], cmd="RETR")
            return file
        return super().ftp_RETR(file)

    def ftp_PWD(self, line):
        cwd = self.fs.cwd.lstrip("/")
        self.respond('257 "%s" is the current directory.' % cwd.replace('"', '""'))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder holding FLASH_FS (and upgrade)")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--ready", help="file that receives ftp=PORT")
    parser.add_argument("--faults", help="fault file read before every command")
    parser.add_argument("--user", default="qkuser")
    args = parser.parse_args()
    # The password comes from the environment, so it shows in no process list.
    password = os.environ.get("K71Q_NODE_PASSWORD", "quillbarrow")

    root = os.path.abspath(args.root)
    os.makedirs(os.path.join(root, "FLASH_FS"), exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, root, perm="elradfmwMT")
    NodeHandler.authorizer = authorizer
    NodeHandler.faults_path = args.faults
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)

    server = FTPServer((args.address, args.port), NodeHandler)
    port = server.socket.getsockname()[1]
    if args.ready:
        tmp = args.ready + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("ftp=%d\n" % port)
        os.replace(tmp, args.ready)
    else:
        print("ftp=%d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
