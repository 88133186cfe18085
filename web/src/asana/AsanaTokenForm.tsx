// Connecting Asana from "Add Employees": the personal access token, sent
// once to the service, which keeps it on this computer.

import { useEffect, useRef, useState } from "react";
import { ActionButton } from "../ui/ActionButton";
import { ActionsRow, FormCard, FormError } from "../ui/FormCard";
import { TextField } from "../ui/TextField";
import { ASANA_APP_HOST } from "../richtext/linkPolicy";
import { CommandApi } from "../transport/commandApi";
import { failureText } from "../transport/invoke";

const MY_APPS = `https://${ASANA_APP_HOST}/0/my-apps`;

export function TokenForm(props: { busy: boolean; setBusy: (b: boolean) => void; onConnected: () => void; onCancel: () => void }) {
  const { busy, setBusy, onConnected, onCancel } = props;
  const [token, setToken] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => ref.current?.focus(), []);
  const connect = async () => {
    if (busy || token.trim() === "") return;
    setBusy(true);
    setMessage(null);
    try {
      await CommandApi.asanaConnect(token.trim());
      setToken("");
      setBusy(false);
      onConnected();
    } catch (reason) {
      setMessage(failureText(reason, "Could not connect to Asana"));
      setBusy(false);
    }
  };
  return (
    <FormCard
      title="Add Employees"
      subtitle={
        <>
          Connect to Asana: paste a personal access token from{" "}
          <a href={MY_APPS} target="_blank" rel="noreferrer" className="text-[#00A49D] underline">
            {MY_APPS}
          </a>
          . It stays on this computer.
        </>
      }
      onSubmit={() => void connect()}
    >
      <TextField
        ref={ref}
        type="password"
        aria-label="Personal access token"
        placeholder="Personal access token"
        autoComplete="off"
        value={token}
        onChange={(e) => setToken(e.target.value)}
      />
      {message && <FormError>{message}</FormError>}
      <ActionsRow>
        <ActionButton type="submit" disabled={busy || token.trim() === ""}>
          {busy ? "Connecting…" : "Connect"}
        </ActionButton>
        <ActionButton variant="text" onClick={onCancel}>
          Cancel
        </ActionButton>
      </ActionsRow>
    </FormCard>
  );
}
