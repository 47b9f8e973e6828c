"""The controller API for Python controllers, over pucksim's libController.so:

    from controller import Robot

    robot = Robot()
    ps0 = robot.getDevice("ps0")
    ps0.enable(32)
    while robot.step(32) != -1:
        print(ps0.getValue())

The classes and methods are the C API's, without the wb_<device>_ prefix and the tag, in
camelCase; texts are str, flags bool, three values a list. Importing the package loads
the library (see _library.py for where it is found), which reads the run's settings and
world there and then.

Layout: the package lives in share/pucksim/python/controller/ of an installed copy, and
of the build tree as a link to python/controller/ of the sources; the library is in lib/
beside share/. A controller runs with that python/ folder on its PYTHONPATH.
"""

from .devices import (
    GPS,
    LED,
    Accelerometer,
    Camera,
    Compass,
    Device,
    DistanceSensor,
    Emitter,
    Gyro,
    Keyboard,
    LightSensor,
    Motor,
    Node,
    PositionSensor,
    Receiver,
    Speaker,
)
from .robot import Robot

__all__ = [
    "Accelerometer",
    "Camera",
    "Compass",
    "Device",
    "DistanceSensor",
    "Emitter",
    "GPS",
    "Gyro",
    "Keyboard",
    "LED",
    "LightSensor",
    "Motor",
    "Node",
    "PositionSensor",
    "Receiver",
    "Robot",
    "Speaker",
]
