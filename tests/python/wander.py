"""A robot wandering among obstacles, in Python: wander.c is the same controller in C,
making the same calls in the same order, so that the two print, track and record the
same run."""

import math
import sys

from controller import Robot

CRUISE = 3.0  # rad/s
THRESHOLD = 90  # a reading above it is an obstacle


def checked(device, name):
    if device is None:
        sys.exit(f"wander: no {name}")
    return device


robot = Robot()
print(f"{robot.getName()}: {robot.getModel()}, {robot.getNumberOfDevices()} devices")
time_step = int(robot.getBasicTimeStep())
ps = []
for i in range(8):
    sensor = checked(robot.getDistanceSensor(f"ps{i}"), f"ps{i}")
    sensor.enable(time_step)
    ps.append(sensor)
light = checked(robot.getLightSensor("ls0"), "ls0")
light.enable(time_step)
gps = checked(robot.getGPS("gps"), "gps")
gps.enable(time_step)
accelerometer = checked(robot.getAccelerometer("accelerometer"), "accelerometer")
accelerometer.enable(time_step)
led = checked(robot.getLED("led0"), "led0")
left = checked(robot.getMotor("left wheel motor"), "left wheel motor")
right = checked(robot.getMotor("right wheel motor"), "right wheel motor")
encoder = checked(left.getPositionSensor(), "encoder")
encoder.enable(time_step)
keyboard = robot.getKeyboard()
keyboard.enable(time_step)
left.setPosition(math.inf)
right.setPosition(math.inf)
left.setVelocity(0)
right.setVelocity(0)

steps = 0
# The basic time step, as step() takes it by default.
while robot.step() != -1:
    value = [sensor.getValue() for sensor in ps]
    brightness = light.getValue()
    x, y, _ = gps.getValues()
    upwards = accelerometer.getValues()[2]
    key = keyboard.getKey()
    on_right = value[0] > THRESHOLD or value[1] > THRESHOLD or value[2] > THRESHOLD
    on_left = value[5] > THRESHOLD or value[6] > THRESHOLD or value[7] > THRESHOLD
    left_speed = right_speed = CRUISE
    if on_left:
        left_speed += CRUISE
        right_speed -= CRUISE
    elif on_right:
        left_speed -= CRUISE
        right_speed += CRUISE
    led.set(on_left or on_right)
    left.setVelocity(left_speed)
    right.setVelocity(right_speed)
    print(
        "%.3f %.2f %.2f %.1f %.6f %.6f %.4f %d %d %.2f %.2f %.6f"
        % (
            robot.getTime(),
            value[0],
            value[7],
            brightness,
            x,
            y,
            upwards,
            key,
            led.get(),
            left.getVelocity(),
            right.getVelocity(),
            encoder.getValue(),
        )
    )
    steps += 1
print(f"{steps} steps")
