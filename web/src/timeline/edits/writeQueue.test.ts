import { describe, expect, it } from "vitest";
import { WriteQueue } from "./writeQueue";

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (r: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

describe("WriteQueue", () => {
  it("starts the second write only after the first has failed, and keeps going", async () => {
    const q = new WriteQueue();
    const log: string[] = [];
    const first = deferred();
    const a = q.enqueue(async () => {
      log.push("a starts");
      await first.promise;
    });
    const b = q.enqueue(async () => {
      log.push("b starts");
      return 2;
    });
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(["a starts"]);
    first.reject("refused");
    await expect(a).rejects.toBe("refused");
    await expect(b).resolves.toBe(2);
    expect(log).toEqual(["a starts", "b starts"]);
  });

  it("gives each task its own result and settles idle after all", async () => {
    const q = new WriteQueue();
    const results = await Promise.all([q.enqueue(async () => 1), q.enqueue(async () => "x")]);
    expect(results).toEqual([1, "x"]);
    await expect(q.idle()).resolves.toBeUndefined();
  });
});
