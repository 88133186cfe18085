// The app time zone of the screen's calendar, for what is drawn beside the
// rows (flags and clocks of people without a zone of their own, the details
// card's dates): a change of it redraws them at once.

import { createContext, useContext } from "react";
import { DEFAULT_ZONE } from "../../clock/zonedClock";

export const AppZoneContext = createContext<string | null>(null);

export const useAppZone = (): string => useContext(AppZoneContext) ?? DEFAULT_ZONE;
