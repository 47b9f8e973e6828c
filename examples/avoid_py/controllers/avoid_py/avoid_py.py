"""Obstacle avoidance with the eight proximity sensors, Braitenberg style: each sensor that sees
something pushes the wheels by its own weight, so the robot veers away from the near side and
slows down before what is ahead. The ring LEDs on the side of the obstacle are lit.

The C example avoid_c in Python: the same rule, worked out in the same order, so that both print
the same lines (the time, ps0..ps7 rounded, and the left and right wheel speeds)."""
import math

from controller import Robot

TIME_STEP = 32
MAX_SPEED = 6.28

# Nothing in range reads about 67; the noise stays well below this.
FLOOR_READING = 75.0
# A reading this far above the floor (a white wall about 4 cm away) counts as 1.
FULL_SCALE = 80.0
CRUISE = 0.5 * MAX_SPEED
# The share of a sensor's last sight kept from one step to the next.
MEMORY = 0.85
# Above this a sensor's LED is lit: a reading a quarter of the scale up, or its fading memory for
# a few tenths of a second after.
LED_THRESHOLD = 0.25

# How much one unit of each sensor's reading turns the robot to the left (rad/s of wheel speed
# difference, split between the wheels): the sensors on the right, ps0-ps2, turn it left, those
# on the left, ps5-ps7, turn it right. The rear ones, ps3 and ps4, do not steer.
TURN_WEIGHT = [2.0, 1.6, 0.8, 0.0, 0.0, -0.8, -1.6, -2.0]
# How much each sensor slows the robot down: mostly the two that look ahead.
BRAKE_WEIGHT = [1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0]

# The ring LED beside each sensor, lit while the sensor sees an obstacle or has just seen one.
LED_OF_SENSOR = [0, 1, 2, 3, 5, 6, 7, 0]


def clamp(value, low, high):
    return low if value < low else high if value > high else value


def main():
    robot = Robot()
    ps = [robot.getDevice("ps%d" % i) for i in range(8)]
    for sensor in ps:
        sensor.enable(TIME_STEP)
    leds = [robot.getDevice("led%d" % i) for i in range(8)]
    left_motor = robot.getDevice("left wheel motor")
    right_motor = robot.getDevice("right wheel motor")
    left_motor.setPosition(math.inf)
    right_motor.setPosition(math.inf)
    left_motor.setVelocity(0.0)
    right_motor.setVelocity(0.0)

    # Which way the robot turns when it meets something straight ahead: kept until the way is
    # clear, so that it does not dither in front of a wall it meets head on.
    escape = 0.0
    # What each sensor saw, fading step by step: with one thin ray per sensor a corner slips
    # between two rays, and the memory keeps the robot turning until it has passed.
    seen = [0.0] * 8

    while robot.step(TIME_STEP) != -1:
        value = [sensor.getValue() for sensor in ps]
        lit = [0] * 8
        turn = 0.0
        brake = 0.0
        for i in range(8):
            # Before the first sample a sensor has no number to give.
            now = 0.0 if math.isnan(value[i]) else clamp(
                (value[i] - FLOOR_READING) / FULL_SCALE, 0.0, 3.0)
            seen[i] = max(now, MEMORY * seen[i])
            turn += TURN_WEIGHT[i] * seen[i]
            brake += BRAKE_WEIGHT[i] * seen[i]
            if seen[i] > LED_THRESHOLD:
                lit[LED_OF_SENSOR[i]] = 1

        # Head on, the two sides cancel out: pick the freer side once and hold it.
        if brake > 0.6:
            if escape == 0.0:
                escape = 1.0 if turn >= 0.0 else -1.0
            turn = escape * max(abs(turn), 2.0 * brake)
        else:
            escape = 0.0

        forward = CRUISE * (1.0 - clamp(brake, 0.0, 1.0))
        left_speed = clamp(forward - turn, -MAX_SPEED, MAX_SPEED)
        right_speed = clamp(forward + turn, -MAX_SPEED, MAX_SPEED)
        left_motor.setVelocity(left_speed)
        right_motor.setVelocity(right_speed)
        for led, on in zip(leds, lit):
            led.set(on)

        print("%.3f %s %.2f %.2f" % (robot.getTime(), " ".join("%.0f" % v for v in value),
                                     left_speed, right_speed))


main()
