"""Where the app places a desktop in the frame it records: the same sums as ScreenFrameSource::fit,
to the pixel, so that a peer recorder can be given the very same picture to make."""


def fit(desktop_w, desktop_h, frame_w, frame_h):
    """Whether the desktop is turned, its size after scaling and before turning, and its top-left
    in the frame."""
    rotate = desktop_w > desktop_h and frame_h > frame_w
    standing_w, standing_h = (desktop_h, desktop_w) if rotate else (desktop_w, desktop_h)
    scale = min(frame_w / standing_w, frame_h / standing_h)
    placed_w = min(max(int(standing_w * scale + 0.5) & ~1, 2), frame_w & ~1)
    placed_h = min(max(int(standing_h * scale + 0.5) & ~1, 2), frame_h & ~1)
    x, y = (frame_w - placed_w) // 2 & ~1, (frame_h - placed_h) // 2 & ~1
    return {"rotate": rotate, "scaled": (placed_h, placed_w) if rotate else (placed_w, placed_h),
            "placed": (placed_w, placed_h), "offset": (x, y)}
