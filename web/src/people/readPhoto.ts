// A chosen image file as the page stores a person's photo: the centred
// square of the image scaled to 160 x 160 px, as a JPEG data URL.

export const PHOTO_PX = 160;
const QUALITY = 0.85;
export const NOT_AN_IMAGE = "This file isn\u2019t an image";

/** The centred square of a width x height image: its side and top left corner. */
export function centredSquare(width: number, height: number): { side: number; left: number; top: number } {
  const side = Math.min(width, height);
  return { side, left: (width - side) / 2, top: (height - side) / 2 };
}

export function readPhoto(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      const { side, left, top } = centredSquare(img.naturalWidth, img.naturalHeight);
      const canvas = document.createElement("canvas");
      canvas.width = PHOTO_PX;
      canvas.height = PHOTO_PX;
      const ctx = canvas.getContext("2d");
      if (!ctx || side <= 0) {
        reject(new Error(NOT_AN_IMAGE));
        return;
      }
      ctx.drawImage(img, left, top, side, side, 0, 0, PHOTO_PX, PHOTO_PX);
      resolve(canvas.toDataURL("image/jpeg", QUALITY));
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error(NOT_AN_IMAGE));
    };
    img.src = url;
  });
}
