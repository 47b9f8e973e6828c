// What the robot's camera saw: its frame at the step on show, beside the arena, and its
// field of view drawn on the arena from the camera's place on the robot. The page's data
// holds each frame once, from the first step it was seen at (run.camera, made by the
// runner from frames.csv); a frame is decoded when first shown.
(function (pucksim) {
  'use strict';

  // The index of the frame seen at a step: the last that began at or before it; -1 before
  // the first.
  function frameAt(camera, step) {
    const steps = camera.steps;
    let low = -1;
    let high = steps.length - 1;
    while (low < high) {
      const mid = Math.ceil((low + high) / 2);
      if (steps[mid] <= step) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  }
  pucksim.cameraFrameAt = frameAt;

  // The frame's pixels as ImageData: its base64 red, green, blue bytes, alpha added.
  function decode(camera, index) {
    const bytes = atob(camera.images[index]);
    const image = new ImageData(camera.width, camera.height);
    for (let p = 0, q = 0; p + 2 < bytes.length; p += 3, q += 4) {
      image.data[q] = bytes.charCodeAt(p);
      image.data[q + 1] = bytes.charCodeAt(p + 1);
      image.data[q + 2] = bytes.charCodeAt(p + 2);
      image.data[q + 3] = 255;
    }
    return image;
  }

  class CameraPanel {
    // Placed after `before` (the arena's canvas), the frame drawn 4 times its size with its
    // pixels square.
    constructor(before, camera) {
      this.camera = camera;
      this.decoded = new Map();
      const figure = document.createElement('figure');
      figure.id = 'camera-view';
      figure.style.cssText = 'display: flex; gap: 10px; align-items: flex-start; margin: 6px 0 0;';
      this.canvas = document.createElement('canvas');
      this.canvas.width = camera.width;
      this.canvas.height = camera.height;
      this.canvas.setAttribute('aria-label', 'what the camera saw at this step');
      const scale = Math.max(1, Math.min(4, Math.floor(208 / camera.width)));
      this.canvas.style.cssText = `width: ${camera.width * scale}px; height: ` +
        `${camera.height * scale}px; image-rendering: pixelated; border: 1px solid #999; ` +
        'background: #000; flex: none;';
      this.caption = document.createElement('figcaption');
      this.caption.style.cssText = 'font-size: 12px; color: #444; font-variant-numeric: tabular-nums;';
      figure.append(this.canvas, this.caption);
      before.after(figure);
      this.context = this.canvas.getContext('2d');
    }

    show(step) {
      const index = frameAt(this.camera, step);
      const c = this.camera;
      if (index < 0) {
        this.context.clearRect(0, 0, c.width, c.height);
        this.caption.textContent = `The camera, ${c.width} x ${c.height}: no frame yet at ` +
          'this step.';
        return;
      }
      if (!this.decoded.has(index)) {
        this.decoded.set(index, decode(c, index));
      }
      this.context.putImageData(this.decoded.get(index), 0, 0);
      this.caption.textContent = `What the camera saw at this step: ${c.width} x ${c.height}, ` +
        `field of view ${c.fovs[index].toFixed(2)} rad (drawn on the arena); this frame since ` +
        `step ${c.steps[index]}` + (c.every > 1 ? `; of so long a run the page keeps one ` +
        `frame in ${c.every} steps at most, frames.csv every one.` : '.');
    }
  }
  pucksim.CameraPanel = CameraPanel;

  // The camera's field of view on the arena: two rays from its place on the robot, 0.25 m
  // long, and the wedge between them, faint.
  pucksim.drawCameraField = function (arena, ctx, across, up, angle, camera, step) {
    const index = frameAt(camera, step);
    if (index < 0) {
      return;
    }
    const half = camera.fovs[index] / 2;
    const reach = 0.25;
    const [ax, ay] = camera.at;
    const cx = across + ax * Math.cos(angle) - ay * Math.sin(angle);
    const cy = up + ax * Math.sin(angle) + ay * Math.cos(angle);
    const turned = angle + camera.yaw;
    ctx.beginPath();
    ctx.moveTo(...arena.toPixels(cx, cy));
    for (const side of [half, -half]) {
      const a = turned + side;
      ctx.lineTo(...arena.toPixels(cx + reach * Math.cos(a), cy + reach * Math.sin(a)));
    }
    ctx.closePath();
    ctx.fillStyle = 'rgba(230, 120, 0, 0.12)';
    ctx.fill();
    ctx.lineWidth = 1;
    ctx.strokeStyle = 'rgba(200, 100, 0, 0.8)';
    ctx.stroke();
  };
})(window.pucksim = window.pucksim || {});
