"""A fontconfig set-up with a cache of its own, for runs of the program under
resource limits.

Run as root, fontconfig rewrites the system's font cache when it scans the
font folders; a scan cut short by a memory or file limit would leave that
cache without fonts for every later program on the machine. The set-up below
reads the system's configuration and caches but writes to its own folder.
"""

import atexit
import shutil
import tempfile
from pathlib import Path

_folder = None


def environment():
    """The variables that give the program the private cache."""
    global _folder
    if _folder is None:
        _folder = Path(tempfile.mkdtemp(prefix="decayfit-fonts-"))
        atexit.register(shutil.rmtree, _folder, True)
        # The first cache folder that can be written is the one written to.
        (_folder / "fonts.conf").write_text(
            '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
            f'  <cachedir>{_folder / "cache"}</cachedir>\n'
            '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>\n'
            '</fontconfig>\n')
    return {"FONTCONFIG_FILE": str(_folder / "fonts.conf"),
            "XDG_CACHE_HOME": str(_folder / "xdg-cache")}
