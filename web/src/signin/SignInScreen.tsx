import { useEffect, useRef, useState } from "react";
import { safeStorage } from "../lib/storage";
import { CommandApi } from "../transport/commandApi";
import { failureText } from "../transport/invoke";
import type { SessionUser } from "../transport/records";
import { ActionButton } from "../ui/ActionButton";
import { ActionsRow, FormCard, FormError } from "../ui/FormCard";
import { TextField } from "../ui/TextField";
import { Wordmark } from "./Wordmark";

const TERMS_KEY = "tidemarrow.termsAccepted.v1";
const TERMS_TEXT =
  "I agree to use Tidemarrow only to plan my team's work and to keep what I see about my colleagues within the team. " +
  "I understand that my plans, comments and sign-ins are stored on my team's planning service.";

export function SignInScreen({ onSignedIn }: { onSignedIn: (session: SessionUser) => void }) {
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [termsAccepted, setTermsAccepted] = useState(() => safeStorage.get(TERMS_KEY) === "1");
  const [ticked, setTicked] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);

  useEffect(() => nameRef.current?.focus(), []);

  const submit = async () => {
    if (busyRef.current) return;
    if (name.trim() === "" || password === "") {
      setMessage("Enter your name and password");
      (name.trim() === "" ? nameRef : passwordRef).current?.focus();
      return;
    }
    if (!termsAccepted && !ticked) {
      setMessage("Please accept the terms of use");
      return;
    }
    busyRef.current = true;
    setBusy(true);
    setMessage(null);
    try {
      const session = await CommandApi.authLogin(name, password);
      if (!termsAccepted) {
        safeStorage.set(TERMS_KEY, "1");
        setTermsAccepted(true);
      }
      onSignedIn(session);
    } catch (reason) {
      setMessage(failureText(reason, "Sign-in failed"));
      setPassword("");
      passwordRef.current?.focus();
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const invalid = message != null;
  return (
    <div data-screen="initial screen" className="flex h-full flex-col items-center justify-center bg-[var(--qv-212631)] font-manrope">
      <FormCard eyebrow={<Wordmark />} title="Sign in" onSubmit={submit}>
        <TextField
          ref={nameRef}
          placeholder="Name"
          autoComplete="username"
          value={name}
          aria-invalid={invalid && name.trim() === ""}
          onChange={(e) => {
            setName(e.target.value);
            setMessage(null);
          }}
        />
        <TextField
          ref={passwordRef}
          type="password"
          placeholder="Password"
          autoComplete="current-password"
          value={password}
          aria-invalid={invalid && password === ""}
          onChange={(e) => {
            setPassword(e.target.value);
            setMessage(null);
          }}
        />
        {!termsAccepted && (
          <label className="flex cursor-pointer items-start gap-2 text-[12px] text-[var(--qv-9D9FBE)]">
            <input
              type="checkbox"
              className="mt-0.5 size-[14px] shrink-0 accent-[#00A49D]"
              checked={ticked}
              onChange={(e) => {
                setTicked(e.target.checked);
                setMessage(null);
              }}
            />
            <span>{TERMS_TEXT}</span>
          </label>
        )}
        {message && <FormError>{message}</FormError>}
        <ActionsRow>
          <ActionButton type="submit" disabled={busy}>
            {busy ? "Signing in…" : "Sign in"}
          </ActionButton>
        </ActionsRow>
      </FormCard>
    </div>
  );
}
