"""How a Python controller's run starts and ends, one case per argument: the robot it
takes, an exception, an exit status, the robot deleted, a second robot."""

import os
import sys

from controller import Robot

case = sys.argv[1]
robot = Robot()
robot.step()
print(robot.getName())


def fail():
    raise ValueError("on purpose")


if case == "raise":
    fail()
elif case == "exit":
    sys.exit(3)
elif case == "delete":
    del robot
    # The library closes the record as the run ends: its last line, read now, tells
    # whether the run ended with the robot.
    with open(os.environ["PUCKSIM_RECORD"]) as record:
        print(record.read().splitlines()[-1])
elif case == "twice":
    Robot()
