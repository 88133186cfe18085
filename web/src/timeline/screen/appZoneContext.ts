// The app time zone as the screen last set it, so that the flags and clocks
// of people without a zone of their own follow a change of it at once.

import { createContext, useContext } from "react";
import { currentZone } from "../../clock/zonedClock";

export const AppZoneContext = createContext<string | null>(null);

export const useAppZone = (): string => useContext(AppZoneContext) ?? currentZone();
