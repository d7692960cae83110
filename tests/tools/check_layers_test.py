"""The layer check on a fixture tree: src/high includes src/low (allowed, downward),
src/low includes src/high (upward) and src/side (across, not listed). The check must
fail and name exactly those two includes with their lines."""
import subprocess
import sys

tool, fixture = sys.argv[1], sys.argv[2]
run = subprocess.run([sys.executable, tool, '--root', fixture], capture_output=True, text=True)
lines = run.stdout.splitlines()
faults = [l for l in lines if not l.startswith('check-layers:')]
expected = [
    'src/low/Low.cpp:3: includes "high/High.h" (src/high, layer 2): up from src/low (layer 1)',
    'src/low/Low.cpp:4: includes "side/Side.h" (src/side, layer 1): across from src/low (layer 1)',
]
ok = run.returncode == 1 and faults == expected and lines[-1].startswith('check-layers: 4 files, 2 includes')
if not ok:
    print('exit', run.returncode)
    print(run.stdout, run.stderr)
    sys.exit(1)
print('1 passed, 0 failed')
