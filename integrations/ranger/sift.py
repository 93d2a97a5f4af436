# siftkit for ranger: `:sift FILTER` filters the current directory's listing
# with siftkit's filter language while the filter is typed. Enter keeps the
# filter (as an entry of ranger's filter stack), Esc drops it.
#
# The library is siftkit.so, taken from the setting `siftkit_library` when it
# is set, else from beside this file, else from the tree this file was
# installed with (lib/siftkit/ beside share/siftkit/integrations/ranger/,
# followed through a link), else from /usr/lib/siftkit/siftkit.so.
# It is loaded with ctypes when `:sift` is first used. (This file is not
# named siftkit.py: Python would import a siftkit.so beside it instead.)

import ctypes
import os

import ranger
from ranger.api.commands import Command
from ranger.container import settings as ranger_settings

INSTALLED_LIBRARY = '/usr/lib/siftkit/siftkit.so'
SETTING = 'siftkit_library'


def register_setting(fm):
    """A setting of our own, so rc.conf can say `set siftkit_library PATH`.
    Plug-ins are imported after the settings object is made, so the signal
    that stores a new value is bound here, as ranger binds its own."""
    if SETTING in ranger_settings.ALLOWED_SETTINGS:
        return
    ranger_settings.ALLOWED_SETTINGS[SETTING] = str
    if fm is not None:
        fm.settings.signal_bind('setopt.' + SETTING, fm.settings._raw_set_with_signal,
                                priority=ranger_settings.SIGNAL_PRIORITY_SYNC)
        fm.settings._raw_set(SETTING, '')


# ranger looks through this module's globals for commands, so nothing but
# classes, functions and plain values is kept in them.
register_setting(ranger.fm)


def utf16z(text):
    """The zero-terminated UTF-16 the library reads. ranger's names are str
    decoded with surrogateescape, so a byte that is not UTF-8 is a lone
    surrogate U+DC80..U+DCFF; surrogatepass keeps it as that code unit."""
    return text.encode('utf-16-le', 'surrogatepass') + b'\0\0'


def library_candidates(setting):
    if setting:
        return [os.path.expanduser(setting)]
    here = os.path.dirname(os.path.abspath(__file__))
    found = [os.path.join(here, 'siftkit.so')]
    real = os.path.dirname(os.path.realpath(__file__))
    if real != here:
        found.append(os.path.join(real, 'siftkit.so'))
    # share/siftkit/integrations/ranger -> lib/siftkit
    tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(real))))
    if os.path.basename(os.path.dirname(os.path.dirname(real))) == 'siftkit':
        found.append(os.path.join(tree, 'lib', 'siftkit', 'siftkit.so'))
    if INSTALLED_LIBRARY not in found:
        found.append(INSTALLED_LIBRARY)
    return found


class LibraryError(Exception):
    pass


_loaded = {}  # path -> MatchFileW


def load_match_file(setting):
    """MatchFileW of the first library found; LibraryError with a one-line
    reason otherwise."""
    candidates = library_candidates(setting)
    for path in candidates:
        if path in _loaded:
            return _loaded[path]
        if not os.path.exists(path):
            continue
        try:
            match_file = ctypes.CDLL(path).MatchFileW
        except (OSError, AttributeError) as error:
            reason = ' '.join(str(error).split())
            raise LibraryError('siftkit: cannot load %s: %s' % (path, reason))
        match_file.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        match_file.restype = ctypes.c_int32
        _loaded[path] = match_file
        return match_file
    raise LibraryError('siftkit: no library at %s (set %s)' % (' or '.join(candidates), SETTING))


# The UTF-16 form of each path, kept between keystrokes: one listing is
# matched again at every key.
_encoded = {}
_ENCODED_LIMIT = 200000


def encoded_path(path):
    data = _encoded.get(path)
    if data is None:
        if len(_encoded) >= _ENCODED_LIMIT:
            _encoded.clear()
        data = _encoded[path] = utf16z(path)
    return data


class SiftFilter(object):
    """An entry of a directory's filter stack: asks the library about each
    entry's full path."""

    def __init__(self, match_file, text):
        self.match_file = match_file
        self.text = text
        self.filter = utf16z(text)

    def __call__(self, fobj):
        return self.match_file(self.filter, encoded_path(fobj.path)) != 0

    def decompose(self):
        return [self]

    def __str__(self):
        return '<Filter: siftkit %s>' % self.text


def drop_sift_filters(directory):
    directory.filter_stack = [f for f in directory.filter_stack if not isinstance(f, SiftFilter)]


class sift(Command):
    """:sift <filter>

    Shows the entries of the current directory that siftkit's filter matches
    while it is typed. Enter keeps the filter, Esc drops it, an empty filter
    shows everything.
    """

    def filter_text(self):
        # Everything after the command word, blanks included: a blank
        # separates terms.
        parts = self.line.split(' ', 1)
        return parts[1] if len(parts) > 1 else ''

    def apply(self):
        directory = self.fm.thisdir
        if directory is None:
            return
        text = self.filter_text()
        drop_sift_filters(directory)
        if text:
            try:
                match_file = load_match_file(self.fm.settings.get(SETTING))
            except LibraryError as error:
                # Seen once the console closes: it covers the status bar.
                self.fm.notify(str(error), bad=True)
                match_file = None
            if match_file is not None:
                directory.filter_stack.append(SiftFilter(match_file, text))
        directory.refilter()

    def quick(self):
        self.apply()
        return False

    def execute(self):
        if ' ' not in self.line:
            # A bare `sift` (the key binding): load the library first, so
            # a failure is on the status bar before anything is typed.
            try:
                load_match_file(self.fm.settings.get(SETTING))
            except LibraryError as error:
                self.fm.notify(str(error), bad=True)
                return
            self.fm.open_console('sift ')
            return
        self.apply()

    def cancel(self):
        directory = self.fm.thisdir
        if directory is not None:
            drop_sift_filters(directory)
            directory.refilter()

    def tab(self, tabnum):
        return None
