"""What the package answers, one line per check, "label: value", and every constant of
its classes, "constant Class.NAME value"; the test holds what each must be."""

import os

from controller import (
    GPS,
    LED,
    Accelerometer,
    Compass,
    Device,
    DistanceSensor,
    Gyro,
    Keyboard,
    LightSensor,
    Motor,
    Node,
    PositionSensor,
    Robot,
    Speaker,
)


def check(label, value):
    print(f"{label}: {value}")


def floats(values):
    return type(values).__name__ + " " + " ".join(type(v).__name__ for v in values)


robot = Robot()
count = robot.getNumberOfDevices()
by_index = [robot.getDeviceByIndex(i) for i in range(count)]
check("devices", ", ".join(f"{d.getName()} {type(d).__name__}" for d in by_index))
check("by index is by name", all(d is robot.getDevice(d.getName()) for d in by_index))
check("index -1", robot.getDeviceByIndex(-1))
check("index count", robot.getDeviceByIndex(count))
check("unknown name", robot.getDevice("no such device"))
check("ps0 as a motor", robot.getMotor("ps0"))
check("motor as a distance sensor", robot.getDistanceSensor("left wheel motor"))
check("camera as a LED", robot.getLED("camera"))
typed = [
    (robot.getMotor, "left wheel motor"),
    (robot.getPositionSensor, "left wheel sensor"),
    (robot.getDistanceSensor, "ps3"),
    (robot.getLightSensor, "ls4"),
    (robot.getLED, "led9"),
    (robot.getGPS, "gps"),
    (robot.getCompass, "comp1"),
    (robot.getAccelerometer, "accelerometer"),
    (robot.getGyro, "gyro"),
    (robot.getSpeaker, "speaker"),
]
check("typed getters", all(getter(name) is robot.getDevice(name) for getter, name in typed))
try:
    robot.getDevice(3)
except TypeError as error:
    check("name not a str", error)

left = robot.getMotor("left wheel motor")
encoder = robot.getPositionSensor("left wheel sensor")
check("motor's sensor", left.getPositionSensor() is encoder)
check("sensor's motor", encoder.getMotor() is left)
check("brakes", (left.getBrake(), encoder.getBrake()))
check("joint types", (left.getType(), encoder.getType()))
check("max velocity", left.getMaxVelocity())
left.setVelocity(2.5)
check("velocity", left.getVelocity())
ps0 = robot.getDistanceSensor("ps0")
check("ps0 node type", ps0.getNodeType())
check("ps0 model", repr(ps0.getModel()))
check("ps0 type", ps0.getType())
check("ps0 range", (ps0.getMinValue(), ps0.getMaxValue(), ps0.getAperture()))
check("ps0 table", ps0.getLookupTable())
check("ls0 table", robot.getLightSensor("ls0").getLookupTable())
accelerometer = robot.getAccelerometer("accelerometer")
check("accelerometer table", accelerometer.getLookupTable())
check("compass table", robot.getCompass("comp1").getLookupTable())

led0 = robot.getLED("led0")
check("led0 before", led0.get())
led0.set(1)
check("led0 set", led0.get())

check("name", repr(robot.getName()))
check("model", repr(robot.getModel()))
check("custom data", repr(robot.getCustomData()))
robot.setCustomData("h\u00e9llo \u263a")
check("custom data set", ascii(robot.getCustomData()))
world = robot.getWorldPath()
check("world path", world == os.environ["PUCKSIM_WORLD"])
check("project path", robot.getProjectPath() == os.path.dirname(os.path.dirname(world)))
check("synchronization", repr(robot.getSynchronization()))
check("supervisor", repr(robot.getSupervisor()))
check("mode", robot.getMode())
check("user input", robot.waitForUserInputEvent(Robot.EVENT_KEYBOARD, 10))
check("degrees", ascii(GPS.convertToDegreesMinutesSeconds(-12.5)))

gps = robot.getGPS("gps")
for sensor in (gps, accelerometer):
    sensor.enable(16)
robot.batterySensorEnable(16)
keyboard = robot.getKeyboard()
check("one keyboard", keyboard is robot.getKeyboard())
keyboard.enable(16)
check("before a step", (robot.getTime(), gps.getValues()))
check("step", robot.step())
check("time", robot.getTime())
check("sampling periods", (gps.getSamplingPeriod(), keyboard.getSamplingPeriod()))
check("gps", floats(gps.getValues()))
check("gps speed", (gps.getSpeed(), floats(gps.getSpeedVector())))
check("gps frame", gps.getCoordinateSystem())
check("acceleration", floats(accelerometer.getValues()))
check("upwards", abs(accelerometer.getValues()[2] - 9.81) < 0.2)
check("battery", (robot.batterySensorGetSamplingPeriod(), robot.batterySensorGetValue()))
check("key", keyboard.getKey())

speaker = robot.getSpeaker("speaker")
Speaker.playSound(speaker, None, "beep.wav", 0.5, 1.0, 0.0, True)
check("playing", (speaker.isSoundPlaying(), speaker.isSoundPlaying("beep.wav")))
check("engine", (speaker.getEngine(), speaker.setEngine("none such"), speaker.getEngine()))
check("language", (speaker.setLanguage("fr-FR"), speaker.getLanguage()))
speaker.speak("bonjour", 1.0)
check("speaking", speaker.isSpeaking())

kinds = (Robot, Device, Motor, PositionSensor, DistanceSensor, LightSensor, LED, GPS, Compass,
         Accelerometer, Gyro, Speaker, Keyboard, Node)
for kind in kinds:
    for name, value in vars(kind).items():
        if name.isupper() and not name.startswith("_"):
            print(f"constant {kind.__name__}.{name} {value}")
