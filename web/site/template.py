"""Obstacle avoidance: the eight proximity sensors ps0-ps7 push the wheels away from what
they see. Change it and press Run (or Ctrl+Enter): what it prints is the run's trace."""
from controller import Robot

TIME_STEP = 32
MAX_SPEED = 6.28
# A reading above this (nothing in range reads about 67) is something close.
NEAR = 80.0

robot = Robot()
sensors = [robot.getDevice("ps%d" % i) for i in range(8)]
for sensor in sensors:
    sensor.enable(TIME_STEP)
left = robot.getDevice("left wheel motor")
right = robot.getDevice("right wheel motor")
for motor in (left, right):
    motor.setPosition(float("inf"))
    motor.setVelocity(0.0)

while robot.step(TIME_STEP) != -1:
    ps = [sensor.getValue() for sensor in sensors]
    # ps0-ps2 look ahead and to the right, ps5-ps7 ahead and to the left.
    right_near = ps[0] > NEAR or ps[1] > NEAR or ps[2] > NEAR
    left_near = ps[5] > NEAR or ps[6] > NEAR or ps[7] > NEAR
    left_speed = right_speed = 0.5 * MAX_SPEED
    if right_near:
        left_speed, right_speed = -0.5 * MAX_SPEED, 0.5 * MAX_SPEED
    elif left_near:
        left_speed, right_speed = 0.5 * MAX_SPEED, -0.5 * MAX_SPEED
    left.setVelocity(left_speed)
    right.setVelocity(right_speed)
    print("%.3f %s" % (robot.getTime(), " ".join("%.0f" % v for v in ps)))
