import { expect } from 'vitest';
import { ApiError } from './api';

/** The `ApiError` a server call fails with; the test fails when the call succeeds or fails otherwise. */
export async function failure(promise: Promise<unknown>): Promise<ApiError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(ApiError);
    return error as ApiError;
  }
  throw new Error('expected the request to fail');
}

/** What fetch answers with, as the platform's reply: its status and its body as text or as bytes. */
export function replyOf(status: number, body: string): { status: number; text: () => Promise<string>; arrayBuffer: () => Promise<ArrayBuffer> } {
  return {
    status,
    text: () => Promise.resolve(body),
    arrayBuffer: () => Promise.resolve(new TextEncoder().encode(body).buffer),
  };
}
