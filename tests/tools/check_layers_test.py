"""The layer check, three ways.

On a fixture tree: src/high includes src/low (allowed, downward), src/low includes src/high (upward)
and src/side (across, not listed). The check must fail and name exactly those two includes with their
lines.

On the tree's own table (docs/architecture.md copied into a temporary root): one planted include per
case, between two files the case names; the check passes or names that include, as the case says. The
closed rows (`src/shared`, `legacy/core25`) refuse even a lower layer.

On the tree itself: the check passes."""
import os
import shutil
import subprocess
import sys
import tempfile

tool, fixture = sys.argv[1], sys.argv[2]
tree = os.path.dirname(os.path.dirname(os.path.abspath(tool)))
failed = []


def check(root=None):
    """The check's exit code and its fault lines."""
    args = [sys.executable, tool] + (['--root', root] if root else [])
    run = subprocess.run(args, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    return run.returncode, [l for l in lines if not l.startswith('check-layers:')], run


# The fixture tree.
code, faults, run = check(fixture)
expected = [
    'src/low/Low.cpp:3: includes "high/High.h" (src/high, layer 2): up from src/low (layer 1)',
    'src/low/Low.cpp:4: includes "side/Side.h" (src/side, layer 1): across from src/low (layer 1)',
]
if not (code == 1 and faults == expected and run.stdout.splitlines()[-1].startswith('check-layers: 4 files, 2 includes')):
    failed.append(f'fixture: exit {code}\n{run.stdout}{run.stderr}')

# Planted includes under the tree's table: (including file, included file, the fault's way, or None when
# the include is allowed). A file under src/ is included as the engine does, without "src/".
PLANTED = [
    ('framework/frApp.cpp',    'revuriz/BuilderApp.h',      'across from framework (layer 8)'),
    ('framework/frApp.cpp',    'legacy/core43/Device.h',    'across from framework (layer 8)'),
    ('framework/frApp.cpp',    'legacy/core25/Core.h',      'across from framework (layer 8)'),
    ('framework/frApp.cpp',    'src/core/kernel/exSys.h',   None),
    ('revuriz/BuilderApp.cpp', 'framework/frApp.h',         None),
    ('legacy/core25/Core.cpp', 'src/core/kernel/exSys.h',   'down from legacy/core25 (layer 8), a closed row'),
    ('legacy/core25/Core.cpp', 'player/PlayerView.h',       'across from legacy/core25 (layer 8), a closed row'),
    ('legacy/core25/Core.cpp', 'src/shared/Shared.h',       None),
    ('legacy/core25/Core.cpp', 'src/core/math/fxMat4.h',    None),
    ('legacy/core25/Core.cpp', 'src/generic/Types.h',       None),
    ('legacy/core25/Core.cpp', 'platform/LowMemory.h',      None),
    ('legacy/core25/Core.cpp', 'legacy/core25/dev/Dev.h',   None),
    ('legacy/core43/Device.cpp', 'player/PlayerView.h',     None),
    ('src/shared/Shared.cpp',  'src/core/kernel/exSys.h',   'across from src/shared (layer 1), a closed row'),
    ('src/shared/Shared.cpp',  'src/core/math/fxMat4.h',    None),
    ('src/core/kernel/exSys.cpp', 'src/shared/Shared.h',    None),
    ('platform/mfc/Wnd.cpp',   'platform/LowMemory.h',      None),
    ('platform/Window.cpp',    'platform/mfc/Wnd.h',        'across from platform (layer 0)'),
    ('src/frame/frObject.cpp', 'src/builder/blDoc.h',       'across from src/frame (layer 6)'),
    ('src/frame/frObject.cpp', 'src/authoring/undo/UndoHistory.h', 'across from src/frame (layer 6)'),
    ('src/builder/blDoc.cpp',  'src/authoring/host/BuilderHost.h', 'across from src/builder (layer 6)'),
    ('src/builder/blDoc.cpp',  'src/frame/frObject.h',      None),
    ('src/authoring/host/BuilderHost.cpp', 'src/builder/blDoc.h', None),
]
table = os.path.join(tree, 'docs', 'architecture.md')
for source, header, way in PLANTED:
    name = header[len('src/'):] if header.startswith('src/') else header
    root = tempfile.mkdtemp(prefix='check-layers-')
    try:
        os.makedirs(os.path.join(root, 'docs'))
        shutil.copy(table, os.path.join(root, 'docs', 'architecture.md'))
        for path, text in ((header, ''), (source, f'#include "{name}"\n')):
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        code, faults, run = check(root)
    finally:
        shutil.rmtree(root)
    if way is None:
        ok = code == 0 and not faults
    else:
        ok = (code == 1 and len(faults) == 1 and faults[0].startswith(f'{source}:1: includes "{name}" (')
              and faults[0].endswith(f'): {way}'))
    if not ok:
        failed.append(f'{source} including {name}: exit {code}, expected {way or "a pass"}\n{run.stdout}{run.stderr}')

# The tree.
code, faults, run = check()
if code != 0 or faults:
    failed.append(f'the tree: exit {code}\n{run.stdout}{run.stderr}')

total = 2 + len(PLANTED)
for f in failed:
    print('FAILED', f)
print(f'{total - len(failed)} passed, {len(failed)} failed')
sys.exit(1 if failed else 0)
