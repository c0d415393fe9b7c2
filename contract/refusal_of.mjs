// What the node tests of the contract share: the message a refused call rejects with.
import assert from "node:assert/strict";

export async function refusalOf(promise) {
  try {
    await promise;
  } catch (error) {
    assert.ok(error instanceof Error);
    return error.message;
  }
  assert.fail("the call was not refused");
}
