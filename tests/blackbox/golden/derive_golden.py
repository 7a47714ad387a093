#!/usr/bin/env python3
"""Derives the golden wire streams of tests/blackbox from the program's rules, independently of
its code: what one instance (REQCOMPORT=5) must send to the scripted four-axis board (KL4MMillrun
2.12, board type 1) from the port test through the connection, the main window's switch poll, a run
started from a switch (pause, restart and abort from the switches, burnish), the stop sequence and
the return to the main window. The board is board_model.Board, the same state machine as the C++
ScriptedBoard, so both sides see the same answers.

  derive_golden.py - --dump --event TOKEN:N:ACTION:WHAT ... > NAME.txt   (the commands are in
  tests/blackbox/README.md); derive_golden.py WIRE.txt --event ... compares a recorded transcript
  (lines "'token' -> 'answer'") instead.
Tokens "*E" stand for a blinking lamp word (the time of day decides 0 or the word)."""
import argparse, ast, math, os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_model import Board

PI = 3.14159265358979
P = dict(MSPS=16, SSR=5.0, RR=500.0, TRS=10.0, WD=4.0, WA=-25.0, SD=6.0, DSF=10.78125, PD=10.59,
         TS=2.4, TLC=6, BLC=2, BRIP=10.0, MRC=12, ASAPL=10.0, MISP=26.2, TARC=3, TASP=87.65,
         TASIP=6.23529, PAVP=10, MRFL=387.0, MRSL=327.0, MRSI=387.0, TARFL=238.0, TARSL=179.0,
         TRI=100.0, LP=0, AUTOCLOSE=1, CIT=1)
CHAIN = None
START, PAUSE, STOP, BURNISH, ABORT = 1, 2, 4, 8, 16

class Model:
    def __init__(self, bd):
        self.bd = bd; self.W = []
        self.cap = 0; self.inuse = 0; self.mask = ""
        self.state = "Idle"; self.before = None; self.lamp = 0; self.sw = 0
        self.last_rate = 0; self.alt = 0; self.mult = 1.0

    def t(self, x):
        self.W.append(x)
        if x == "*E": return "*"
        return self.bd.handle(x)

    @staticmethod
    def parse(reply, last):          # wait response, type 1 with the "i" poll
        r = reply.replace("\r", "").replace("\n", "")
        if len(r) == 2 and r[0].isdigit(): r = last + r
        if r == "G4*": r = "I4*"
        s = r.replace("*", "")
        if not s: return -2, 0
        cnt = int(s[1:]) if s[1:].isdigit() else 0
        typ = {"A": 2, "G": 1, "D": 1, "I": 0, "P": 3, "S": 4}.get(s[0], -1)
        return typ, (cnt if typ != -1 else 0)

    def idlewait(self):
        while True:
            typ, cnt = self.parse(self.t("i"), "I")
            if typ in (1, 2) and cnt == 0: continue
            self.inuse = self.cap - cnt
            return typ

    def go(self):
        typ, cnt = self.parse(self.t("G"), "G"); self.inuse = self.cap - cnt

    def select_x(self):
        if self.mask != "2": self.t("2M"); self.mask = "2"

    @staticmethod
    def last_field(rep):
        return int(rep.replace("*", "").split(",")[-1])

    def read_switches(self):
        if self.last_field(self.t("L")) & 0x3FF:
            self.abort(); self.sw |= ABORT
        self.select_x()
        if self.last_field(self.t("6?")) & 0xFF != 0xFF:
            self.abort(); self.sw |= ABORT
        s = self.last_field(self.t("7?"))
        self.sw |= (~s & 0xF) | (ABORT if self.state == "Aborting" else 0)
        return self.sw

    def board_config(self):
        self.t("X"); self.select_x()
        for q in ("16416?", "16418?", "16417?", "16420?"): self.t(q)
        self.t("X"); self.t("-27?"); self.t("16419?")

    def set_lamp(self, m):
        self.lamp = m
        self.t({2: "9E", 3: "22E", 4: "21E", 5: "16E"}.get(m, "0E"))

    def prepare(self):
        self.t("!"); self.t("-12?"); self.mask = ""
        self.idlewait()
        # QueueCapacity = LastQueueCount of that idle wait (the board is idle after the reset)
        typ, cnt = self.parse(self.bd.state("i"), "I")
        self.cap = cnt   # cQueInUse keeps what that wait gave with the previous capacity
        self.select_x(); self.t("-17?")
        self.t("0E"); self.t("255F"); self.t("0E"); self.set_lamp(0); self.t("L")

    # --- run control
    def pause(self):
        self.sw &= ~PAUSE
        if self.state in ("Running", "Stopping"):
            self.before = self.state; self.state = "Paused"; self.t("q"); self.set_lamp(4)
    def restart(self):
        self.sw &= ~START
        if self.state == "Paused":
            self.state = self.before if self.before != "Paused" else "Running"
            self.t("r")
            self.set_lamp(3 if self.state == "Running" else 5)
            self.poll_wait(False)
    def abort(self):
        if self.state in ("Running", "Paused", "Stopping"):
            self.state = "Aborting"; self.t("q")

    def poll_wait(self, until_idle):
        r = 0; seen = False
        while self.state != "Aborting":
            self.read_switches()
            if self.state == "Aborting": break
            if self.lamp == 3:
                if self.sw & (PAUSE | STOP): self.pause()
            elif self.lamp == 4:
                if self.sw & STOP and seen: self.abort()
                elif self.sw & START: self.restart()
            r = self.idlewait()
            if r == -1: continue
            if r == 0: break
            if r in (1, 2):
                if not until_idle: break
                continue
            if r == 3:
                seen = True; self.pause()
                if until_idle: break
                continue
            self.state = "Aborting"
        if self.state == "Aborting" or r == 3: return -1
        return r

    # --- motion
    @staticmethod
    def delta(d, axis):
        w = (d & 4095) | 0x8000 | (axis * 8192)
        return "<%02x %02x>" % (w >> 8, d & 255)
    def send_move(self, lX, lY, fast):
        if self.poll_wait(False) < 0: return
        self.last_rate = fast
        L = abs(lY) if abs(lX) < abs(lY) else abs(lX)
        self.t("%dR" % -fast)
        if L <= 2047:
            self.t(self.delta(lX, 1)); self.t(self.delta(lY, 2)); self.go(); return
        n = int(L / 2046) + 1
        while n > 0:
            if n == 1: sx, sy = lX, lY
            else: sx, sy = int(lX / n), int(lY / n)
            if self.poll_wait(False) < 0: return
            self.t(self.delta(sx, 1)); self.t(self.delta(sy, 2)); self.go()
            lX -= sx; lY -= sy; n -= 1
    def line(self, x, y, rate):
        if self.state == "Aborting": return
        lX, lY = round(x), round(y); f = rate * self.rate_scale
        ln = math.sqrt(x * x + y * y); m = abs(y) if abs(y) >= abs(x) else abs(x)
        if m == 0: return
        self.send_move(lX, lY, round(m * f / ln))

    def constants(self):
        MSPS = P["MSPS"]; WF = 4.0 / P["WD"]
        self.lSSR = math.floor(MSPS * P["SSR"]); self.lRR = math.floor(MSPS * P["RR"])
        self.rate_scale = MSPS / 16 * P["TRS"] * WF
        self.zA = P["SD"] * PI * P["DSF"] * MSPS * WF
        self.alt = 0
    def run_wraps(self, a, r1, r2, count, alternate):
        B = a / P["PD"]; C = P["TS"] * B
        A = a * self.mult; self.mult = 1.0
        for w in range(1, count + 1):
            sw = False
            if alternate: self.alt += 1; sw = self.alt % 2 == 0
            self.line(A, -A, r1)
            if sw: self.line(C, -B, r2)
            else: self.line(B, -C, r2)
            A = a
    def layer_interval(self, n):
        zs = self.zs
        if math.fmod(n, 3) != 0:
            d = P["MISP"] / 100 * zs; self.line(d, -d, P["MRSI"])
        else:
            self.run_wraps(zs * (P["TASP"] / 100), P["TARFL"], P["TARSL"], P["TARC"], False)
            e = P["TASIP"] / 100 * zs; self.line(e, -e, P["TRI"])
            self.mult = self.lpa
    def run_layers(self, burnish):
        count = P["TLC"]
        if P["TLC"] > 2 and burnish:
            count = P["BLC"]; self.rate_scale = (P["BRIP"] / 100 + 1) * self.rate_scale
        for layer in range(1, count + 1):
            self.mult = 1.0
            lpa = layer * (P["PAVP"] / 100) + 1
            zs = ((layer - 1) * (P["ASAPL"] / 100) + 1) * self.zA
            self.zs, self.lpa = zs, lpa
            if layer > 1: self.layer_interval(layer)
            self.run_wraps(zs, P["MRFL"], P["MRSL"], P["MRC"], P["LP"] != 0)

    def stop_sequence(self):
        if self.state != "Aborting":
            if self.last_rate > self.lSSR:
                z = (self.last_rate - self.lSSR) * (self.lSSR + self.last_rate) / (self.lRR * 2)
                if z > 0:
                    h = z / 2; k = round(h)
                    self.send_move(10, -10, self.lSSR)
                    self.send_move(k, -k, self.lSSR); self.send_move(k, -k, self.lSSR)
            while True:
                r = self.poll_wait(False)
                if r < 0 or self.inuse <= 2: break
        self.set_lamp(5); self.state = "Stopping"
        self.t("q"); self.poll_wait(True); self.t("Q"); self.prepare()

    def wait_switches_open(self):
        self.sw = 0; prev = 0
        while True:
            w = self.read_switches()
            if w == 0: break
            self.t("*E")
            prev = w; self.sw = 0; self.state = "Idle"
    def show_main(self):
        self.set_lamp(0)                       # StopTimer
        self.set_lamp(0); self.sw = 0; self.t("L")   # CheckSwitchesOnReturn
        if self.read_switches() != 0: self.wait_switches_open()
    def start_run(self, burnish):
        self.set_lamp(0)                       # step 2: StopTimer
        self.last_rate = 0; self.sw = 0
        self.state = "Running"; self.constants()
        self.prepare(); self.t("65O"); self.t("%dK" % self.lSSR); self.t("%dP" % self.lRR)
        self.set_lamp(3)
        self.run_layers(burnish)
        if not burnish and CHAIN:
            cfg, fin = CHAIN
            if P["CIT"] == 0: self.layer_interval(P["TLC"] + 1)
            P.update(fin); self.constants()
            if P["CIT"] == 1: self.layer_interval(1)
            elif P["CIT"] == 2: self.layer_interval(0)
            self.run_layers(False)
            P.update(cfg); self.constants()
        self.stop_sequence()
        self.state = "Idle"; self.sw = 0
        self.wait_switches_open()
        if P["AUTOCLOSE"]: self.show_main()
    def idle_tick(self):
        """One main-window timer tick; returns True when it started a run."""
        self.sw = 0; self.set_lamp(2)
        w = self.read_switches()
        if w & 0x16: self.wait_switches_open(); return False
        if w & START: self.set_lamp(0); self.start_run(False); return True
        if w & BURNISH: self.set_lamp(0); self.start_run(True); return True
        return False
    def connect(self):
        self.state = "Running"        # left by the scan
        self.t("0{}-12?")
        self.board_config()
        self.prepare()
        self.board_config()
        self.set_lamp(0)              # main window load: StopTimer
        self.show_main()

def load(path):
    return [ast.literal_eval(ln.split("->")[0].strip()) for ln in open(path, encoding="utf-8")]

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("wire"); ap.add_argument("--event", action="append", default=[])
    ap.add_argument("--cap", type=int, default=4); ap.add_argument("--every", type=int, default=2)
    ap.add_argument("--runs", type=int, default=1); ap.add_argument("--dump", action="store_true")
    ap.add_argument("--set", action="append", default=[], help="KEY=value at start (model keys)")
    ap.add_argument("--chain", help="cfg keys;fin keys, e.g. TLC=2,MRC=2;TLC=1,SD=4")
    ap.add_argument("--filter-polls", action="store_true", help="drop L 6? 7? i before comparing")
    ap.add_argument("--prefix", action="store_true", help="a transcript that ends early is fine")
    a = ap.parse_args()
    global CHAIN
    conv = lambda kv: {k: type(P[k])(float(v)) if isinstance(P[k], float) else int(v) for k, v in (x.split("=") for x in kv.split(",") if x)}
    for kv in a.set: P.update(conv(kv))
    if a.chain:
        c, f = a.chain.split(";"); CHAIN = (conv(c), conv(f))
    ev = []
    for e in a.event:
        tk, k, act, what = e.rsplit(":", 3); ev.append((tk, int(k), act, what))
    m = Model(Board(a.cap, a.every, ev))
    m.connect()
    runs = 0; ticks = 0
    while runs < a.runs and ticks < 10000:
        ticks += 1
        if m.idle_tick(): runs += 1
    exp = m.W
    if a.dump: print("\n".join(exp)); return 0
    got = load(a.wire)
    if a.filter_polls:
        drop = {"L", "6?", "7?", "i"}
        exp = [x for x in exp if x not in drop]; got = [x for x in got if x not in drop]
    for i, (e, g) in enumerate(zip(exp, got)):
        if e != g and not (e == "*E" and g.endswith("E")):
            print("first difference at token %d: expected %r, got %r" % (i, e, g))
            print("expected:", exp[max(0, i - 12):i + 8]); print("got     :", got[max(0, i - 12):i + 8])
            return 1
    if len(got) < len(exp) and a.prefix:
        print("MATCH prefix of %d tokens (model has %d)" % (len(got), len(exp))); return 0
    if len(got) < len(exp):
        print("transcript ends early: %d of %d tokens; expected next %r" % (len(got), len(exp), exp[len(got):len(got)+8])); return 1
    rest = got[len(exp):]
    tick = ["9E"] if a.filter_polls else ["9E", "L", "6?", "7?"]
    odd = [rest[k:k + len(tick)] for k in range(0, len(rest), len(tick)) if rest[k:k + len(tick)] != tick]
    if odd:
        print("after the expected end, tokens other than idle ticks:", odd[:5]); return 1
    print("MATCH %d tokens (+%d idle-tick tokens after)" % (len(exp), len(rest)))
    return 0

if __name__ == "__main__":
    sys.exit(main())
