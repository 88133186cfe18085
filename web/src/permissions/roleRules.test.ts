import { describe, expect, it } from "vitest";
import table from "./cases.json";
import { evaluateRule, type RoleScope, type RuleCase } from "./roleRules";

const scope: RoleScope = { viewerId: null, people: table.people, departments: table.departments };
const cases = table.cases as RuleCase[];

describe("role rules (shared table)", () => {
  it.each(cases.map((c) => [c.note, c] as const))("%s", (_note, c) => {
    expect(evaluateRule(scope, c)).toBe(c.expect);
  });
});
