"""The library in the lab's page: a WebAssembly module of its own beside the interpreter
(the lab's build of libController), each call made through the interpreter's bridge to
JavaScript, which hands numbers across as they are. The page registers the module as
`_pucksim_lab` before the controller runs (web/site/python_run.js).

What ctypes converts natively is converted here the same way, so a controller sees the
same values: a double is a float even when it is whole, a bool a bool, a text bytes (None
for NULL), three values a pointer whose slice reads them.
"""

import ctypes

import _pucksim_lab

_module = _pucksim_lab.library
_bridge = _pucksim_lab.bridge


class _Doubles:
    """The library's doubles at an address, read as a ctypes pointer's slice reads them."""

    __slots__ = ("address",)

    def __init__(self, address):
        self.address = address

    def __bool__(self):
        return self.address != 0

    def __getitem__(self, which):
        if not isinstance(which, slice) or which.start not in (None, 0) or which.step is not None:
            raise TypeError("the library's values are read from the first, as [:count]")
        return _bridge.doubles(self.address, which.stop).to_py().tolist()


def _text_in(value):
    return 0 if value is None else _bridge.text(value.decode("utf-8", "surrogateescape"))


def _text_out(address):
    return None if address == 0 else _bridge.bytesAt(address).to_bytes()


# What each result type is made into, as ctypes would give it.
_RESULTS = {
    ctypes.c_double: float,
    ctypes.c_bool: bool,
    ctypes.c_char_p: _text_out,
    ctypes.POINTER(ctypes.c_double): _Doubles,
    ctypes.c_void_p: lambda address: address or None,
}


def bind(name, result, parameters):
    """The module's call of that name, taking and giving what ctypes would."""
    try:
        call = getattr(_module, "_" + name)
    except AttributeError:
        raise AttributeError(f"the lab's library has no {name}") from None
    convert = _RESULTS.get(result)
    texts = [i for i, p in enumerate(parameters or ()) if p is ctypes.c_char_p]
    if texts:
        def with_texts(*args):
            args = list(args)
            made = []
            try:
                for i in texts:
                    args[i] = _text_in(args[i])
                    made.append(args[i])
                value = call(*args)
            finally:
                for address in made:
                    if address:
                        _bridge.free(address)
            return value if convert is None else convert(value)

        return with_texts
    if convert is None:
        return call
    return lambda *args: convert(call(*args))


def free(address):
    if address:
        _bridge.free(address)


def bytes_at(address, count):
    return _bridge.bytesOf(address, count).to_bytes()


def owned_text(address):
    try:
        return _text_out(address).decode("utf-8", "surrogateescape")
    finally:
        free(address)
