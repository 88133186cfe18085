import { describe, expect, it } from "vitest";
import { DAY_MS } from "../layout/constants";
import { nowMarkerState } from "./nowMarker";

const thu = Date.UTC(2026, 2, 5);

describe("nowMarkerState", () => {
  it("places the marker by the zoned now and hides it outside the track", () => {
    const now = thu + 15.75 * 3_600_000;
    expect(nowMarkerState(thu, 500, 168, now, false)).toMatchObject({ centerX: 110.25, label: "Mar 5", visible: true });
    expect(nowMarkerState(thu + DAY_MS, 500, 168, now, false).visible).toBe(false);
    expect(nowMarkerState(thu, 500, 168, now, true).label).toBe("THU 15:45");
  });
});
