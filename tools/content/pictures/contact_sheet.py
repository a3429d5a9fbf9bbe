#!/usr/bin/python3
"""Draws docs/contact-sheet.png: every picture of the show on one page, at
a glance, in the cards' palette and lettering. Rows: the three cards; the
particle sprite (over the ground, so its alpha shows), the dialog banner
and icon; the three materials, each diffuse beside its normal map; the sky
cube map unfolded as a cross (+Y above, -Y below, then -X +Z +X -Z).

Usage: /usr/bin/python3 tools/content/pictures/contact_sheet.py [output.png]
       (default docs/contact-sheet.png); reads the files under data/textures
       and app/dialog, so run it after the pictures are made.
"""
import os
import sys

from PIL import Image

from look import (INK, LABEL_INK, TEXT_FONT, TITLE_FONT, Canvas, to_image)
from materials import MATERIALS
from skybox import FACES

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))
TEXTURES = os.path.join(ROOT, "data", "textures")
DIALOG = os.path.join(ROOT, "app", "dialog")
WIDTH, HEIGHT = 1920, 1960
MARGIN = 60
CARD_SIZE = (576, 324)
MATERIAL_SIZE = 280
CROSS_CELL = 200
CROSS_PLACES = {"posy": (1, 0), "negx": (0, 1), "posz": (1, 1), "posx": (2, 1), "negz": (3, 1),
                "negy": (1, 2)}   # (column, row) of each face in the unfolded cross


class Sheet:
    """The page: a card-style ground, pictures pasted at pixel positions and
    captions in the cards' small capitals beneath them."""

    def __init__(self):
        canvas = Canvas(WIDTH, HEIGHT)
        canvas.vignette(0.35)
        self.canvas = canvas
        self.captions = []
        self.pictures = []

    def place(self, picture, position, caption=None, caption_y=None):
        """Pastes `picture` with its top left at `position` (pixels); the
        caption's baseline is 30 pixels below it unless caption_y is given."""
        self.pictures.append((picture, position))
        if caption:
            y = caption_y if caption_y is not None else position[1] + picture.height + 30
            self.caption(caption, (position[0] + picture.width / 2, y))

    def caption(self, text, centre):
        """Small capitals centred on centre[0], baseline at centre[1] (pixels)."""
        self.captions.append((text, centre))

    def heading(self, text, y):
        self.canvas.lettering(text, TITLE_FONT, 64, (WIDTH / 2, y), 10, INK)

    def render(self):
        for caption, centre in self.captions:
            self.canvas.lettering(caption, TEXT_FONT, 15, centre, 4, LABEL_INK)
        page = to_image(self.canvas.rgb, seed=21)
        for picture, position in self.pictures:
            if picture.mode == "RGBA":
                page.paste(picture, position, picture)
            else:
                page.paste(picture.convert("RGB"), position)
        return page


def thumbnail(path, size):
    return Image.open(path).resize(size, Image.LANCZOS)


def cards_row(sheet, y):
    names = (("credits.png", "CREDITS.PNG \u00b7 INTRO, FIRST MOSAIC"),
             ("loading.jpg", "LOADING.JPG \u00b7 TITLE, SECOND MOSAIC"),
             ("outro.png", "OUTRO.PNG \u00b7 CLOSING CARD"))
    gap = (WIDTH - 2 * MARGIN - 3 * CARD_SIZE[0]) // 2
    for k, (name, caption) in enumerate(names):
        sheet.place(thumbnail(os.path.join(TEXTURES, name), CARD_SIZE),
                    (MARGIN + k * (CARD_SIZE[0] + gap), y), caption)


def small_row(sheet, y):
    sprite = thumbnail(os.path.join(TEXTURES, "particle.png"), (192, 192))
    banner = Image.open(os.path.join(DIALOG, "banner.png"))
    icon = Image.open(os.path.join(DIALOG, "icon.png"))
    banner = banner.resize((banner.width * 2, banner.height * 2), Image.LANCZOS)
    icon = icon.resize((icon.width * 2, icon.height * 2), Image.LANCZOS)
    items = ((sprite, "PARTICLE.PNG \u00b7 128\u00d7128 RGBA"), (banner, "DIALOG BANNER \u00b7 256\u00d796"),
             (icon, "PROGRAM ICON \u00b7 64\u00d764"))
    centres = (WIDTH * 0.25, WIDTH * 0.5, WIDTH * 0.75)
    for (picture, caption), x in zip(items, centres):
        sheet.place(picture, (int(x - picture.width / 2), y + (192 - picture.height) // 2), caption,
                    caption_y=y + 222)


def materials_row(sheet, y):
    pair_width = 2 * MATERIAL_SIZE + 8
    gap = (WIDTH - 2 * MARGIN - 3 * pair_width) // 2
    for k, (name, _) in enumerate(MATERIALS):
        x = MARGIN + k * (pair_width + gap)
        for j, suffix in enumerate(("", "_NRM")):
            sheet.place(thumbnail(os.path.join(TEXTURES, name + suffix + ".jpg"),
                                  (MATERIAL_SIZE, MATERIAL_SIZE)), (x + j * (MATERIAL_SIZE + 8), y))
        sheet.caption(f"{name.upper()}  \u00b7  DIFFUSE, _NRM", (x + pair_width / 2, y + MATERIAL_SIZE + 30))


def sky_cross(sheet, y):
    left = (WIDTH - 4 * CROSS_CELL) // 2
    cross = Image.new("RGBA", (4 * CROSS_CELL, 3 * CROSS_CELL), (0, 0, 0, 0))
    for name in FACES:
        column, row = CROSS_PLACES[name]
        face = thumbnail(os.path.join(TEXTURES, "HornstullsStrand", name + ".jpg"), (CROSS_CELL, CROSS_CELL))
        cross.paste(face.convert("RGBA"), (column * CROSS_CELL, row * CROSS_CELL))
    sheet.place(cross, (left, y), "HORNSTULLSSTRAND \u00b7 SKY CUBE MAP, SIX 1024\u00d71024 FACES")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs", "contact-sheet.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    sheet = Sheet()
    sheet.heading("prolusa \u00b7 pictures", 110)
    cards_row(sheet, 170)
    small_row(sheet, 580)
    materials_row(sheet, 860)
    sky_cross(sheet, 1230)
    sheet.render().save(out, optimize=True)


if __name__ == "__main__":
    main()
