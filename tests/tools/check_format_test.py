"""The formatter check, on small trees and on the tree itself.

Each case builds a temporary tree with the tree's own .clang-format and a few sources, and says which
files the check must name: a mis-formatted line planted in one source fails the check and names that
file alone; the same line in a build folder, under tests/data or in a reference table (.inc) is not
looked at; an error-frame block in its braced form passes as the formatter lays it out.

On the tree itself: the check passes."""
import os
import shutil
import subprocess
import sys
import tempfile

tool = sys.argv[1]
tree = os.path.dirname(os.path.dirname(os.path.abspath(tool)))
failed = []

GOOD = '// A source as the formatter lays it out.\nint Twice(int x) { return 2 * x; }\n'
PLANTED = GOOD + 'int  Planted( int x ){return x;}\n'
FRAME = '''void Work();
void Frame() {
  exTRY {
    Work();
    exPopTry(FALSE);
  }
  exCATCH {
    exRethrow();
  }
  exEND
}
'''


def check(root=None):
    """The check's exit code, the files it named and the whole run."""
    args = [sys.executable, tool] + (['--root', root] if root else [])
    run = subprocess.run(args, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    return run.returncode, [l for l in lines if not l.startswith('check-format:')], run


# (what, {path: text}, the files the check names)
CASES = [
    ('formatted sources pass', {'src/a/A.cpp': GOOD, 'src/a/A.h': '#pragma once\n\nint Twice(int x);\n'}, []),
    ('a planted line fails and names its file',
     {'src/a/A.cpp': GOOD, 'src/b/B.cpp': PLANTED, 'src/b/B.h': '#pragma once\n'}, ['src/b/B.cpp']),
    ('every ending is a source', {'platform/P.c': PLANTED, 'framework/F.hpp': PLANTED, 'player/Q.inl': GOOD},
     ['framework/F.hpp', 'platform/P.c']),
    ('build folders, test data and reference tables are not looked at',
     {'build/gen.cpp': PLANTED, 'build-fuzz/gen.cpp': PLANTED, 'tests/data/layers/L.cpp': PLANTED,
      'tests/render/MeshReference.inc': PLANTED, 'tests/render/Mesh_test.cpp': GOOD}, []),
    ('a folder named build below the top is a source folder', {'src/build/Build.cpp': PLANTED},
     ['src/build/Build.cpp']),
    ('an error-frame block in braces passes', {'src/core/Frame.cpp': FRAME}, []),
    ('an error-frame block on one line fails',
     {'src/core/Frame.cpp': FRAME.replace('  exTRY {\n    Work();', '  exTRY { Work();')}, ['src/core/Frame.cpp']),
]
for what, files, named in CASES:
    root = tempfile.mkdtemp(prefix='check-format-')
    try:
        shutil.copy(os.path.join(tree, '.clang-format'), root)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        code, faults, run = check(root)
    finally:
        shutil.rmtree(root)
    if code != (1 if named else 0) or faults != named:
        failed.append(f'{what}: exit {code}, named {faults}, expected {named}\n{run.stdout}{run.stderr}')

# The tree.
code, faults, run = check()
if code != 0 or faults:
    failed.append(f'the tree: exit {code}\n{run.stdout}{run.stderr}')

total = len(CASES) + 1
for f in failed:
    print('FAILED', f)
print(f'{total - len(failed)} passed, {len(failed)} failed')
sys.exit(1 if failed else 0)
