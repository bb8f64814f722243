"""The frames other programs send to the program's socket, and sending them the way a peer does:
from a process of its own, which may run as another user (when the test runs as root)."""
import os
import socket
import struct

MAGIC = 0x3149564B
OTHER_USER = 65534


def frame(name, w, l, data=b"", length=None):
    """A frame of the message name with its two parameters and its data block; length, when
    given, is the block length the header claims instead of the real one."""
    n = name.encode()
    claimed = len(data) if length is None else length
    return struct.pack("<IIQQI", MAGIC, len(n), w, l, claimed) + n + data


def send(path, data, uid=None):
    """Connects to the socket at path from a child process (as uid when given) and sends data;
    the child's exit code: 0 when it connected, 2 when it could not."""
    pid = os.fork()
    if pid == 0:
        try:
            if uid is not None:
                os.setgid(uid)
                os.setuid(uid)
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            try:
                s.sendall(data)
            except OSError:
                pass  # the server may already have dropped this peer
            s.close()
            os._exit(0)
        except OSError:
            os._exit(2)
    _, st = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(st)


def send_as_other_user(path, data):
    """send as another user, with the runtime folders and the socket opened to it for the time,
    so that only the program's credential check can stop it; the child's exit code."""
    product = os.path.dirname(path)
    run = os.path.dirname(product)
    for d in (os.path.dirname(run), run, product):
        os.chmod(d, 0o755)
    os.chmod(path, 0o777)
    code = send(path, data, uid=OTHER_USER)
    os.chmod(product, 0o700)
    return code


def received(folder, name, backlog=8):
    """Listens on the socket of the name in folder, as a peer program does, and yields what each
    connection sent, whole, once it hung up."""
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(folder, name))
    s.listen(backlog)
    while True:
        c, _ = s.accept()
        data = b""
        while True:
            b = c.recv(65536)
            if not b:
                break
            data += b
        c.close()
        yield data
