"""State machine of the scripted four-axis board (firmware text KL4MMillrun 2.12): answers one
token (the bytes up to and including one command character, or a two-byte delta "<hh hh>").
Shared by the pty board and by the expectation model so both see the same answers.

Events: (token, n, action, what): after the n-th occurrence of token, do action
("press"/"release" a switch START PAUSE STOP BURNISH, or "latch" an input event)."""

SW = {"START": 1, "PAUSE": 2, "STOP": 4, "BURNISH": 8}

class Board:
    def __init__(self, cap=4, every=2, events=()):
        self.cap, self.every = cap, every
        self.n = 0; self.polls = 0; self.paused = False; self.stopped = False
        self.pressed = 0; self.latched = 0
        self.events = list(events); self.counts = {}

    def state(self, cmd):
        st = "S" if self.stopped else "P" if self.paused else ("G" if self.n > 0 else "I")
        free = self.cap - self.n
        if ((cmd == "i" and st == "I") or (cmd == "G" and st == "G")) and 0 <= free <= 9:
            return "%d*" % free
        return "%s%d*" % (st, free)

    def handle(self, tok):
        rep = self._answer(tok)
        self.counts[tok] = self.counts.get(tok, 0) + 1
        for (t, k, act, what) in self.events:
            if t == tok and k == self.counts[tok]:
                if act == "press": self.pressed |= SW[what]
                elif act == "release": self.pressed &= ~SW[what]
                elif act == "latch": self.latched |= 1
        return rep

    def _answer(self, tok):
        if tok.startswith("<"):
            return "*"
        c = tok[-1]
        body = tok[:-1].split("}")[-1]
        v = ""
        for ch in reversed(body):
            if ch.isdigit() or ch == "-": v = ch + v
            else: break
        if c == "?":
            q = int(v) if v not in ("", "-") else 0
            if q == -12: return "X,-12\r\nKL4MMillrun 2.12 \xa9 2009\r\n*"
            if q == -27: return "X,-27\r\nP27TEXT\r\n*"
            val = {6: 255, 7: 15 & ~self.pressed, -17: 0, 16416: 3, 16417: 7,
                   16418: (66 << 16) | 4660, 16419: 2, 16420: 5}.get(q, 0)
            return "X,%d,%d*" % (q, val)
        if c in "ih":
            self.polls += 1
            if not self.paused and not self.stopped and self.n > 0 and self.polls % self.every == 0:
                self.n -= 1
            return self.state("i")
        if c == "G":
            self.n += 1
            return self.state("G")
        if c == "!":
            self.n = 0; self.paused = False; self.stopped = False; self.latched = 0
            return "*"
        if c == "L":
            v, self.latched = self.latched, 0
            return "L,%d*" % v
        if c == "q": self.paused = True
        elif c == "r": self.paused = False; self.stopped = False
        elif c == "Q": self.stopped = True; self.n = 0
        return "*"
