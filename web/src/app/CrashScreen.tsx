import { Component, type ErrorInfo, type ReactNode } from "react";
import { installGlobalReporters, reportClientError } from "./errorReporting";

interface State {
  error: Error | null;
}

/** Replaces the page with a notice when rendering throws; stays until reload. */
export class CrashScreen extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidMount(): void {
    installGlobalReporters();
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const e = error instanceof Error ? error : new Error(String(error));
    reportClientError(`render: ${e.name}: ${e.message}\n${e.stack ?? ""}\ncomponents:${info.componentStack ?? ""}`);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div role="alert" className="flex h-full flex-col items-center justify-center gap-4 bg-[var(--qv-181C23)] p-6 font-manrope text-center">
        <h1 className="text-[20px] font-semibold text-[var(--qv-FFFFFF)]">Something went wrong</h1>
        <p className="max-w-[560px] text-[14px] text-[var(--qv-9D9FBE)]">
          The timeline stopped drawing. Your data is safe: reload to go on. The error was saved to errors.log next to the
          database.
        </p>
        <p className="max-w-[560px] truncate text-[12px] text-[var(--qv-696E8C)]">{error.message}</p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="h-10 rounded-[4px] bg-[#00A49D] px-6 font-semibold text-white cursor-pointer"
        >
          Reload
        </button>
      </div>
    );
  }
}
