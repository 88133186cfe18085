import { createContext, useContext } from "react";

/** True for everything inside a popup shell: cards and buttons take their popup layout. */
export const InsidePopup = createContext(false);
export const useInsidePopup = () => useContext(InsidePopup);
