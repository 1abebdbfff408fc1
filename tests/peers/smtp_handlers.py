# aiosmtpd handlers of the tests.


class Reject:
    """Takes the envelope and refuses the message after its final "."."""

    async def handle_DATA(self, server, session, envelope):
        return "554 Transaction failed: refused by the test relay"
