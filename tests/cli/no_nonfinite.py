# no_nonfinite.py FILE...: no field of the files reads as a number that is not finite (nan,
# inf, with or without a sign), e.g. in a DXF file's group values.
import re
import sys

bad = re.compile(r"^[-+]?(nan|inf|infinity)(\(.*\))?$", re.IGNORECASE)
for name in sys.argv[1:]:
    with open(name, "rb") as f:
        text = f.read().decode("latin-1")
    for no, line in enumerate(text.splitlines(), 1):
        for field in re.split(r"[\s,]+", line.strip()):
            if bad.match(field):
                print(f"{name}:{no}: {line}")
                sys.exit(1)
