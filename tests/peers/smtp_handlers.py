# aiosmtpd handlers of the tests.
from base64 import b64decode

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import MISSING, AuthResult, LoginPassword


class Reject:
    """Takes the envelope and refuses the message after its final "."."""

    async def handle_DATA(self, server, session, envelope):
        return "554 Transaction failed: refused by the test relay"


class LoginMailbox(Mailbox):
    """Delivers like Mailbox, only after AUTH PLAIN as reporter with Relay-pass-1."""

    USER = b"reporter"
    PASSWORD = b"Relay-pass-1"

    async def auth_PLAIN(self, server, args):
        if len(args) == 1:
            data = await server.challenge_auth("")
            if data is MISSING:
                return AuthResult(success=False, handled=False)
        else:
            try:
                data = b64decode(args[1].encode(), validate=True)
            except ValueError:
                return AuthResult(success=False, handled=False)
        parts = data.split(b"\x00")
        if len(parts) != 3 or parts[1] != self.USER or parts[2] != self.PASSWORD:
            return AuthResult(success=False, handled=False)
        return AuthResult(success=True, auth_data=LoginPassword(parts[1], parts[2]))

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if not session.authenticated:
            return "530 5.7.0 Authentication required"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"
