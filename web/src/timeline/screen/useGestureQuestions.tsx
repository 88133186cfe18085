// The yes/cancel question and the notice a gesture may raise (a move to a
// person linked to Asana, a transfer that leaves a piece behind), with the
// dialogs that show them.

import { useCallback, useState } from "react";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { NoticeDialog } from "../../ui/NoticeDialog";

export function useGestureQuestions() {
  const [question, setQuestion] = useState<{ message: string; answer: (yes: boolean) => void } | null>(null);
  const [shown, setShown] = useState<{ title: string; line: string } | null>(null);
  const ask = useCallback((message: string) => new Promise<boolean>((resolve) => setQuestion({ message, answer: resolve })), []);
  const notice = useCallback((title: string, line: string) => setShown({ title, line }), []);
  const answer = (yes: boolean) => {
    question?.answer(yes);
    setQuestion(null);
  };
  const questionDialog = (
    <ConfirmDialog open={question != null} message={question?.message} onYes={() => answer(true)} onCancel={() => answer(false)} />
  );
  const noticeDialog = shown && <NoticeDialog title={shown.title} line={shown.line} onClose={() => setShown(null)} />;
  return { ask, notice, questionDialog, noticeDialog };
}
