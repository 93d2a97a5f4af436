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
import time
from itertools import compress, repeat, starmap
from operator import is_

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
_found = {}  # the setting's value -> MatchFileW of the library found for it


def load_match_file(setting):
    """MatchFileW of the first library found; LibraryError with a one-line
    reason otherwise. Once found it is kept for the setting: every
    keystroke asks, and looking for the library takes a dozen system calls."""
    match_file = _found.get(setting)
    if match_file is None:
        match_file = _found[setting] = find_match_file(setting)
    return match_file


def find_match_file(setting):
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


class Listing(object):
    """A directory's entries as the library reads them: a copy of the
    listing (to notice a reload or an in-place change), the full paths and
    their UTF-16 forms, made when the listing changes and reused at every
    keystroke."""

    def __init__(self, files):
        self.files = list(files)
        self.paths = [f.path for f in self.files]
        self.encoded = [encoded_path(p) for p in self.paths]


_listings = {}  # directory path -> Listing, the most recently used last
_LISTINGS_KEPT = 8


def remember(table, key, value):
    """Keeps VALUE under KEY as the most recently used of a few."""
    table.pop(key, None)
    table[key] = value
    while len(table) > _LISTINGS_KEPT:
        del table[next(iter(table))]


def listing_of(directory):
    files = directory.files_all
    if files is None:
        return None
    listing = _listings.get(directory.path)
    # The files compare by identity first and by path after a reload, so
    # an unchanged listing costs a walk over pointers.
    if listing is None or listing.files != files:
        listing = Listing(files)
    else:
        listing.files = list(files)
    remember(_listings, directory.path, listing)
    return listing


_direct = {}  # address of MatchFileW -> the same function without argument types


def direct_call(match_file):
    """MatchFileW for a whole listing's pass: without argument types ctypes
    hands a bytes object over as its buffer and makes no object per
    argument, and a PYFUNCTYPE call keeps the interpreter lock instead of
    dropping and taking it again per entry (ranger calls from one thread)."""
    address = ctypes.cast(match_file, ctypes.c_void_p).value
    call = _direct.get(address)
    if call is None:
        call = _direct[address] = ctypes.PYFUNCTYPE(ctypes.c_int32)(address)
    return call


class SiftFilter(object):
    """An entry of a directory's filter stack: asks the library about each
    entry's full path. (A keystroke asks about its entries in one pass, in
    answers; this is the route of ranger's own later refilters, e.g. after
    a reload or when hidden files are shown.)"""

    def __init__(self, match_file, text):
        self.match_file = match_file
        self.text = text
        self.filter = utf16z(text)

    def __call__(self, fobj):
        return self.match_file(self.filter, encoded_path(fobj.path)) != 0

    def answers(self, encoded):
        """The library's answers for the UTF-16 paths ENCODED, one after
        another as they are taken, with no Python code per entry and no
        object made per call but the answer: zip hands starmap the same
        argument tuple again once the call before has let go of it."""
        return starmap(direct_call(self.match_file), zip(repeat(self.filter), encoded))

    def accepted_paths(self, listing):
        """The paths of LISTING that the library accepts, in one pass."""
        return set(compress(listing.paths, self.answers(listing.encoded)))

    def decompose(self):
        return [self]

    def __str__(self):
        return '<Filter: siftkit %s>' % self.text


def refilter_with(directory, sift_filter, accepted):
    """Refilters DIRECTORY with SIFT_FILTER on top of its stack, answering
    from ACCEPTED, the paths its listing had a moment ago (the refilter
    walks that same listing). For this refilter the stack holds a plain
    function: ranger calls each filter once per entry, and a function call
    costs it less than an object's __call__. Returns the entries that
    reached it: ranger calls the filters in order and stops at the first
    that refuses, so the one on top sees what every other filter accepts."""
    reached = []
    reach = reached.append

    def keystroke_filter(fobj):
        reach(fobj)
        return fobj.path in accepted

    directory.filter_stack.append(keystroke_filter)
    try:
        directory.refilter()
    finally:
        directory.filter_stack = [sift_filter if f is keystroke_filter else f for f in directory.filter_stack]
    return reached


def other_filters(directory):
    """What decides, besides a sift filter, which entries ranger's refilter
    keeps: the hidden-file settings, a narrowed view, the inode type filters,
    :filter and a search's temporary filter, and the rest of the filter
    stack (by identity: its entries keep no state that a listing changes)."""
    settings = directory.settings
    return (settings.show_hidden, settings.hidden_filter, list(directory.narrow_filter or ()),
            directory.inode_type_filter, settings.global_inode_type_filter, directory.filter,
            directory.temporary_filter, [f for f in directory.filter_stack if not isinstance(f, SiftFilter)])


def same_entries(kept, files):
    """Whether FILES holds the very objects of KEPT in the same order (ranger's
    entries compare equal by path)."""
    return len(kept) == len(files) and all(map(is_, kept, files))


class Base(object):
    """The entries of a directory that every filter but a sift filter
    accepts, with their UTF-16 paths, and what they were decided from: the
    files_all list and a copy of it, and the other filters' state."""

    def __init__(self, files_all, others, reached):
        self.files_all = files_all
        self.copy = list(files_all)
        self.others = others
        self.files = reached
        self.encoded = [encoded_path(f.path) for f in reached]

    def holds_for(self, directory):
        # A reload makes a new list of new entries (equal to the old ones
        # by path, so the list itself tells); a re-sort reorders the same
        # list, and the comparison, by identity first, stops at the first
        # entry moved.
        return directory.files_all is self.files_all and self.copy == self.files_all \
            and self.others == other_filters(directory)


_bases = {}  # directory path -> Base, the most recently used last


# What a keystroke does in ranger's place follows the refilter and the
# cursor lookup of the ranger it was written for; another version, a
# directory class of another kind, or a refilter that a plug-in replaced
# takes ranger's refilter at every keystroke.
_RANGER_VERSIONS = ('1.9.3',)
_RANGER_METHODS = [('refilter', 'ranger.container.directory'), ('move_to_obj', 'ranger.container.directory')]


def refilters_as_known(directory):
    if getattr(ranger, '__version__', None) not in _RANGER_VERSIONS:
        return False
    for name, module in _RANGER_METHODS:
        if getattr(getattr(type(directory), name, None), '__module__', None) != module:
            return False
    return True


def show(directory, files):
    """What ranger's refilter does once it has its new list: the time of the
    change (the views redraw on it), a cursor entry when there was none, and
    the cursor put back on the entry it was on."""
    directory.last_update_time = time.time()
    directory.files = files
    if files and not directory.pointed_obj:
        directory.pointed_obj = files[0]
    elif not files:
        directory.content_loaded = False
        directory.pointed_obj = None
    directory.move_to_obj(directory.pointed_obj)


def base_of(directory):
    """The Base kept for DIRECTORY while it still holds; None otherwise."""
    base = _bases.get(directory.path) if refilters_as_known(directory) else None
    if base is None or not base.holds_for(directory):
        return None
    remember(_bases, directory.path, base)
    return base


def sift_directory(directory, sift_filter):
    """A keystroke's refilter. While the listing and the other filters stay
    as they were, only the entries those filters accepted are asked, and no
    Python code runs per entry; otherwise ranger refilters with the answers
    for the whole listing, and what its other filters accepted is kept for
    the next keystroke."""
    base = base_of(directory)
    if base is not None:
        files = list(compress(base.files, sift_filter.answers(base.encoded)))
        directory.filter_stack.append(sift_filter)
        show(directory, files)
        return
    listing = listing_of(directory)
    if listing is None:
        directory.filter_stack.append(sift_filter)
        directory.refilter()
        return
    accepted = sift_filter.accepted_paths(listing)
    reached = refilter_with(directory, sift_filter, accepted)
    # Kept only when the entries on top were the last asked: those the
    # refilter kept are exactly the accepted ones among them.
    if refilters_as_known(directory) and same_entries([f for f in reached if f.path in accepted], directory.files):
        remember(_bases, directory.path, Base(directory.files_all, other_filters(directory), reached))


def unsift_directory(directory):
    """The refilter once the sift filters are dropped (an empty filter, Esc):
    what the other filters accept, when that is still known."""
    drop_sift_filters(directory)
    base = base_of(directory)
    if base is not None:
        show(directory, list(base.files))
    else:
        directory.refilter()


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
        if text:
            try:
                match_file = load_match_file(self.fm.settings.get(SETTING))
            except LibraryError as error:
                # Seen once the console closes: it covers the status bar.
                self.fm.notify(str(error), bad=True)
                match_file = None
            if match_file is not None:
                drop_sift_filters(directory)
                sift_directory(directory, SiftFilter(match_file, text))
                return
        unsift_directory(directory)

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
            unsift_directory(directory)

    def tab(self, tabnum):
        return None
