"""The camera as the package hands it out, one line per check, "label: value": its frame as
bytes, the same as an array of [red, green, blue] by column and row, and where the red box of
the test's world stands in it."""

from controller import Camera, Robot

robot = Robot()
camera = robot.getCamera("camera")
camera.enable(32)
print(f"before a step: {camera.getImage()} {camera.getImageArray()}")
robot.step(32)
image = camera.getImage()
width, height = camera.getWidth(), camera.getHeight()
array = camera.getImageArray()
print(f"bytes: {type(image).__name__} {len(image)}")
print(f"array: {len(array)} x {len(array[0])} x {len(array[0][0])}")
same = all(
    array[x][y] == [Camera.imageGetRed(image, width, x, y), Camera.imageGetGreen(image, width, x, y),
                    Camera.imageGetBlue(image, width, x, y)]
    for x in range(width) for y in range(height))
print(f"array is the bytes: {same}")
print(f"gray: {Camera.imageGetGray(image, width, 0, 0)} {Camera.imageGetGrey(image, width, 0, 0)}")
red = [x for x in range(width) if array[x][18][0] > 100 and array[x][18][1] < 20]
print(f"red columns: {min(red)} {max(red)}")
print(f"row 18, column 0: {array[0][18]}")
